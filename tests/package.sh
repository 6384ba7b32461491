#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks what is installed and packaged: the d88 library as three kinds of users
# take it (find_package against an installed tree, add_subdirectory of the
# sources, pkg-config), each building examples/ and running it on the sample
# image; then the three Debian packages (libd88-N, libd88-dev, pralk): built
# with cpack, their files and dependencies checked, checked with lintian,
# installed together with dpkg -i, the commands, completion and library used from
# the installed files, every file they list looked for, and removed with dpkg -r,
# which must leave none behind; then libd88-N alone, installed and removed.
# Installs what it needs on a fresh Debian machine. dpkg needs root: run as root (as CI does) or with sudo at hand.
set -euo pipefail
cd "$(dirname "$0")/.."

root_cmd=()
[[ $(id -u) -eq 0 ]] || root_cmd=(sudo)
packages=(cmake ninja-build g++ pkg-config dpkg-dev file binutils gzip lintian bash-completion zsh)
missing=()
for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ((${#missing[@]})); then
    # Others may use apt on the same machine: wait for its lock.
    "${root_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 update -q
    DEBIAN_FRONTEND=noninteractive "${root_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -q "${missing[@]}"
fi

jobs=${PRALK_JOBS:-$(nproc)}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
    echo "package check: $*" >&2
    exit 1
}
source_dir=$PWD
version=$(sed -n 's/^project(pralk VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
[[ -n $version ]] || fail "no version in CMakeLists.txt"

echo "== the library, installed with --prefix"
cmake -S . -B build/install -G Ninja -DCMAKE_BUILD_TYPE=Release -DPRALK_TESTS=OFF >/dev/null
cmake --build build/install -j "$jobs"
# Installed in one place and used from another: nothing in it may name where
# it was installed, or the build tree.
cmake --install build/install --prefix "$scratch/first" >/dev/null
mv "$scratch/first" "$scratch/prefix"
prefix=$scratch/prefix
sample=$scratch/sample.d88
build/install/tests/make_sample_image "$sample"

libdir=$(dirname "$(find "$prefix" -name libd88.so)")
for header in d88/*.h d88/flux/*.h; do
    cmp "$header" "$prefix/include/$header" || fail "$header is not installed"
done
[[ -f $prefix/include/d88/version.h ]] || fail "d88/version.h is not installed"
[[ $(readelf -d "$libdir/libd88.so" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p') == "libd88.so.${version%%.*}" ]] ||
    fail "libd88.so's SONAME is not libd88.so.${version%%.*}"
# Hidden visibility: the shared library exports the API's classes, the patched
# copy's one function, the IMD and raw translations and the flux captures'
# reader, and nothing else (no helper, nothing of the C++ library).
exported=$(nm -DC --defined-only "$libdir/libd88.so" | awk '{ $1 = ""; $2 = ""; print }' | sed 's/^ *//')
[[ -n $exported ]] || fail "libd88.so exports nothing"
api_classes='(D88Image|ImageFile|DiskWriter|ImdWriter)::'
api_functions='(writePatchedImage|translateImd|translateRaw|writeRawImage|looksLikeImd|imdFaultText)\('
flux_api='flux::((captureFormatName|detectCapture|readCapture|writeRevolution|convertCapture|problemText|kryoFluxTrackOfName)\(|Problems::has\()'
if grep -v -E "^d88::($api_classes|$api_functions|$flux_api)" <<<"$exported"; then
    fail "libd88.so exports the symbols above beside d88::D88Image, d88::ImageFile, d88::DiskWriter, d88::ImdWriter, d88::writePatchedImage, the translations and the flux reader"
fi
# Each function of the flux reader's API is there.
for name in captureFormatName detectCapture readCapture writeRevolution convertCapture problemText kryoFluxTrackOfName \
    Problems::has; do
    grep -q "^d88::flux::$name(" <<<"$exported" || fail "libd88.so does not export d88::flux::$name"
done

# The example's listing of disk DISK of the sample must be d88info's, line for
# line, under a header line naming the library's version, the disk and its name.
check_listing() {
    local program=$1 label=$2 disk name media
    for disk in 0 1; do
        "$program" "$sample" "$disk" >"$scratch/listing" || fail "$label: the example failed on disk $disk"
        name=$(build/install/d88info/d88info "$sample" | awk -v d="$disk" '$1 == d { $1 = $2 = $3 = $4 = $5 = $6 = ""; print }' |
            sed 's/^ *//')
        media=$(build/install/d88info/d88info "$sample" | awk -v d="$disk" '$1 == d { print toupper(substr($2, 3)) }')
        [[ $(head -n 1 "$scratch/listing") == "d88 $version: disk $disk of 2, \"$name\", media 0x$media" ]] ||
            fail "$label: the example's first line is '$(head -n 1 "$scratch/listing")'"
        # "track T: K sectors: IDS" as d88info's "T IDS", with K the number of IDS.
        awk 'NR > 1 {
                 n = split($0, f, " ")
                 if (f[3] + 0 != n - 4) { print "count " f[3] " for " n - 4 " IDs"; exit }
                 line = substr(f[2], 1, length(f[2]) - 1)
                 for (i = 5; i <= n; i++) line = line " " f[i]
                 print line
             }' "$scratch/listing" >"$scratch/tracks"
        build/install/d88info/d88info "$sample" "$disk" >"$scratch/want"
        diff "$scratch/want" "$scratch/tracks" >&2 || fail "$label: the example's tracks of disk $disk are not d88info's"
    done
    echo "$label: the example lists both disks of the sample as d88info does"
}

echo "== example: find_package(d88 CONFIG) in the installed tree"
cmake -S examples -B "$scratch/find" -G Ninja -DD88_FROM=package "-DCMAKE_PREFIX_PATH=$prefix" >/dev/null
cmake --build "$scratch/find" >/dev/null
grep -q "$libdir/libd88.so.${version%%.*}" <(ldd "$scratch/find/d88_list_tracks") ||
    fail "find_package: the example does not load the installed libd88"
check_listing "$scratch/find/d88_list_tracks" find_package

echo "== example: d88::d88_static, the same way"
mkdir -p "$scratch/static-src"
cp examples/list_tracks.cpp "$scratch/static-src/"
cat >"$scratch/static-src/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(d88_list_tracks_static LANGUAGES CXX)
find_package(d88 CONFIG REQUIRED)
add_executable(d88_list_tracks list_tracks.cpp)
target_link_libraries(d88_list_tracks PRIVATE d88::d88_static)
CMAKE
cmake -S "$scratch/static-src" -B "$scratch/static" -G Ninja "-DCMAKE_PREFIX_PATH=$prefix" >/dev/null
cmake --build "$scratch/static" >/dev/null
! grep -q libd88 <(ldd "$scratch/static/d88_list_tracks") || fail "d88::d88_static: the example loads libd88.so"
check_listing "$scratch/static/d88_list_tracks" d88::d88_static

echo "== the CMake package's version: same major version"
mkdir -p "$scratch/want-src"
printf '%s\n' 'cmake_minimum_required(VERSION 3.16)' 'project(want NONE)' 'find_package(d88 ${WANT} CONFIG REQUIRED)' \
    >"$scratch/want-src/CMakeLists.txt"
major=${version%%.*}
for want in "$major" "$version" "$major.0" "$((major + 1))" "$((major - 1)).9" "$version.1"; do
    expect=found
    [[ $want == "$((major + 1))" || $want == "$((major - 1)).9" || $want == "$version.1" ]] && expect=refused
    got=refused
    cmake -S "$scratch/want-src" -B "$scratch/want-$want" "-DWANT=$want" "-DCMAKE_PREFIX_PATH=$prefix" \
        >/dev/null 2>&1 && got=found
    [[ $got == "$expect" ]] || fail "find_package(d88 $want) against $version: $got, should be $expect"
done
echo "find_package(d88 N): $major, $version, $major.0 found; $((major + 1)), $((major - 1)).9, $version.1 refused"

echo "== example: add_subdirectory of the source tree"
cmake -S examples -B "$scratch/sub" -G Ninja -DD88_FROM=source "-DD88_SOURCE_DIR=$source_dir" >/dev/null
cmake --build "$scratch/sub" >/dev/null
check_listing "$scratch/sub/d88_list_tracks" add_subdirectory
# Taken in by another project, the tree keeps to itself: no tests, no install
# rules, the user's build type, and nothing built that the user did not link.
grep -q '^PRALK_TESTS:STRING=OFF$' "$scratch/sub/CMakeCache.txt" || fail "add_subdirectory: the tests are on"
grep -q '^PRALK_INSTALL:BOOL=OFF$' "$scratch/sub/CMakeCache.txt" || fail "add_subdirectory: the install is on"
grep -q '^CMAKE_BUILD_TYPE:STRING=$' "$scratch/sub/CMakeCache.txt" || fail "add_subdirectory: the build type was set"
[[ ! -e $scratch/sub/pralk/pralk/pralk ]] || fail "add_subdirectory: pralk was built"

echo "== example: pkg-config"
PKG_CONFIG_PATH=$libdir/pkgconfig cmake -S examples -B "$scratch/pc" -G Ninja -DD88_FROM=pkg-config >/dev/null
cmake --build "$scratch/pc" >/dev/null
check_listing "$scratch/pc/d88_list_tracks" "pkg-config (CMake)"
[[ $(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --modversion d88) == "$version" ]] || fail "d88.pc has another version"
# And by hand, as a Makefile would.
read -ra pc_flags < <(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --cflags --libs d88)
g++ -std=c++17 -o "$scratch/by-hand" examples/list_tracks.cpp "${pc_flags[@]}" "-Wl,-rpath,$libdir"
check_listing "$scratch/by-hand" "pkg-config (g++)"

echo "== the Debian packages"
# Debian's own build flags (hardening); the commands link the C and C++
# libraries dynamically, as a package must, and load libd88.so from libd88-N.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
rm -rf build/deb
cmake -S . -B build/deb -G Ninja -DCMAKE_BUILD_TYPE=Release -DPRALK_TESTS=OFF -DPRALK_DEB=ON -DCMAKE_INSTALL_PREFIX=/usr \
    "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" "-DCMAKE_SHARED_LINKER_FLAGS=$ldflags" >/dev/null
cmake --build build/deb -j "$jobs"
(cd build/deb && cpack -G DEB >/dev/null)
[[ $(sed -n '1s/^pralk (\([^)]*\)).*/\1/p' packaging/changelog) == "$version" ]] ||
    fail "packaging/changelog's first entry is not for version $version"
# The library's package is named after its SONAME, libd88.so.MAJOR.
library=libd88-$major
packages=("$library" libd88-dev pralk)
declare -A deb
for p in "${packages[@]}"; do
    deb[$p]=build/deb/${p}_${version}_$(dpkg --print-architecture).deb
    [[ -f ${deb[$p]} ]] || fail "cpack made no ${deb[$p]}"
done
[[ $(find build/deb -maxdepth 1 -name '*.deb' | wc -l) -eq ${#packages[@]} ]] || fail "cpack made other packages too"
multiarch_libdir=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)

echo "== what each package holds"
# The files (not folders) of a .deb, as installed paths, sorted.
files_of() {
    dpkg-deb -c "$1" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./|/|' | sort
}
expect_files() {
    local p=$1
    shift
    printf '%s\n' "$@" /usr/share/doc/"$p"/copyright /usr/share/doc/"$p"/changelog.gz | sort >"$scratch/want-files"
    files_of "${deb[$p]}" | diff "$scratch/want-files" - >&2 || fail "$p holds other files than these"
    dpkg-deb --fsys-tarfile "${deb[$p]}" | tar -xO "./usr/share/doc/$p/copyright" | cmp -s - packaging/copyright ||
        fail "$p's copyright file is not packaging/copyright"
}
headers=()
for header in d88/*.h d88/flux/*.h; do
    headers+=("/usr/include/$header")
done
expect_files "$library" "$multiarch_libdir/libd88.so.$major" "$multiarch_libdir/libd88.so.$version"
expect_files libd88-dev "${headers[@]}" /usr/include/d88/version.h "$multiarch_libdir/libd88.so" \
    "$multiarch_libdir/libd88.a" "$multiarch_libdir/pkgconfig/d88.pc" \
    "$multiarch_libdir"/cmake/d88/{d88Config.cmake,d88ConfigVersion.cmake,d88Targets.cmake,d88Targets-release.cmake}
expect_files pralk /usr/bin/pralk /usr/bin/d88info /usr/share/man/man1/pralk.1.gz /usr/share/man/man1/d88info.1.gz \
    /usr/share/bash-completion/completions/{pralk,d88info} /usr/share/zsh/vendor-completions/{_pralk,_d88info}
echo "${packages[*]}: each holds its own files, with the copyright file"

echo "== what each package needs"
# The dependencies of package P, one a line.
depends_of() {
    dpkg-deb -f "${deb[$1]}" Depends | tr ',' '\n' | sed 's/^ *//; s/ *$//'
}
maintainer=$(sed -n 's/^PRALK_MAINTAINER:STRING=//p' build/deb/CMakeCache.txt)
[[ -n $maintainer ]] || fail "no PRALK_MAINTAINER in the build"
for p in "${packages[@]}"; do
    [[ $(dpkg-deb -f "${deb[$p]}" Maintainer) == "$maintainer" ]] || fail "$p's maintainer is not PRALK_MAINTAINER"
    [[ $(dpkg-deb -f "${deb[$p]}" Source) == pralk ]] || fail "$p is not built from the source pralk"
    [[ $(dpkg-deb -f "${deb[$p]}" Version) == "$version" ]] || fail "$p's version is not $version"
done
grep -qx "$library (= $version)" <(depends_of libd88-dev) || fail "libd88-dev does not depend on $library (= $version)"
grep -qx "$library (>= $version)" <(depends_of pralk) || fail "pralk does not depend on $library (>= $version)"
! grep -q -e pralk -e libd88 <(depends_of "$library") || fail "$library depends on another package of pralk"
[[ $(dpkg-deb --ctrl-tarfile "${deb[$library]}" | tar -xO ./shlibs) == "libd88 $major $library (>= $version)" ]] ||
    fail "$library's shlibs file does not name libd88.so.$major in $library"
# The dependency on the library is real: both commands load libd88.so.MAJOR and
# call the reader in it, rather than holding a copy of it.
dpkg-deb -x "${deb[pralk]}" "$scratch/pralk-deb"
for command in pralk d88info; do
    grep -q "(NEEDED).*\[libd88.so.$major\]" <(readelf -d "$scratch/pralk-deb/usr/bin/$command") ||
        fail "the packaged $command does not load libd88.so.$major"
    grep -q 'd88::D88Image::open' <(nm -DC --undefined-only "$scratch/pralk-deb/usr/bin/$command") ||
        fail "the packaged $command holds the reader itself"
done
echo "libd88-dev needs $library (= $version), pralk needs $library (>= $version) and its commands load libd88.so.$major"

echo "== lintian"
# No error and no warning on any package (an override would carry its reason
# beside it in packaging/).
for p in "${packages[@]}"; do
    lintian_status=0
    lintian --pedantic -I -E "${deb[$p]}" >"$scratch/lintian" 2>&1 || lintian_status=$?
    grep -v 'running with root privileges' "$scratch/lintian" || true
    [[ $lintian_status -eq 0 ]] || fail "lintian reports errors on $p"
    ! grep -q '^[EW]: ' "$scratch/lintian" || fail "lintian reports errors or warnings on $p"
done
echo "lintian --pedantic: no error and no warning on ${packages[*]}"

# dpkg -r of PACKAGES must forget them and leave none of the paths in LISTED
# (a folder may stay while something else is in it or another package has it),
# and the loader must forget the library.
check_removed() {
    local listed=$1 path p
    shift
    for p in "$@"; do
        [[ $(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || echo not-installed) == not-installed ]] ||
            fail "$p is still known to dpkg after dpkg -r"
    done
    while IFS= read -r path; do
        [[ -e $path || -L $path ]] || continue
        if [[ -d $path && ! -L $path ]] && { [[ -n $(ls -A "$path") ]] || dpkg -S "$path" >/dev/null 2>&1; }; then
            continue
        fi
        fail "dpkg -r left $path behind"
    done <"$listed"
    ! grep -q libd88 <(ldconfig -p) || fail "libd88 is still known to the loader after dpkg -r"
    echo "dpkg -r $*: removed all $(grep -c . "$listed") paths listed (folders others use stay)"
}
# Every path package P lists is there, it lists what its .deb holds, and dpkg
# finds every file as the package has it; the listing is appended to LISTED.
check_installed() {
    local p=$1 listed=$2 path
    [[ $(dpkg-query -W -f='${db:Status-Status}' "$p") == installed ]] || fail "$p is not installed"
    dpkg-query -L "$p" | grep -v '^/\.$' | sort >"$scratch/listed-$p"
    while IFS= read -r path; do
        [[ -e $path || -L $path ]] || fail "$path is listed by dpkg -L $p but not installed"
    done <"$scratch/listed-$p"
    dpkg-deb -c "${deb[$p]}" | awk '{ print $6 }' | sed 's|^\./|/|; s|/$||' | grep -v '^$' | sort >"$scratch/in-deb"
    diff "$scratch/in-deb" "$scratch/listed-$p" >&2 || fail "dpkg -L $p does not list what the .deb holds"
    verify=$(dpkg --verify "$p") || true
    [[ -z $verify ]] || fail "dpkg --verify $p: $verify"
    cat "$scratch/listed-$p" >>"$listed"
}
ldconfig_knows_libd88() {
    # /lib is /usr/lib on a merged-/usr system, and the loader may name either.
    grep -qE "libd88.so.$major .*=> (/usr)?${multiarch_libdir#/usr}/libd88.so.$major\$" <(ldconfig -p) ||
        fail "the ldconfig trigger did not make $multiarch_libdir/libd88.so.$major known"
}

echo "== dpkg -i of the three packages"
# A package of an earlier run, or the single package of earlier versions.
for p in pralk libd88-dev "$library"; do
    if dpkg -s "$p" >/dev/null 2>&1; then
        "${root_cmd[@]}" dpkg -r "$p" >/dev/null
    fi
done
"${root_cmd[@]}" dpkg -i "${deb[@]}"
: >"$scratch/listed"
for p in "${packages[@]}"; do
    check_installed "$p" "$scratch/listed"
done
ldconfig_knows_libd88

echo "== the installed commands"
[[ $(/usr/bin/pralk --version) == "pralk $version" ]] || fail "installed pralk --version: $(/usr/bin/pralk --version)"
for command in pralk d88info; do
    grep -qE "libd88.so.$major => (/usr)?${multiarch_libdir#/usr}/libd88.so.$major " <(ldd /usr/bin/$command) ||
        fail "the installed $command does not load $multiarch_libdir/libd88.so.$major"
done
/usr/bin/d88info "$sample" >"$scratch/info" || fail "installed d88info failed on the sample"
build/install/d88info/d88info "$sample" | diff - "$scratch/info" >&2 || fail "installed d88info lists another sample"
for cut in cut sync; do
    mkdir "$scratch/$cut"
    options=()
    [[ $cut == sync ]] && options=(--sync)
    /usr/bin/pralk "${options[@]}" -C "$scratch/$cut" "$sample" >/dev/null || fail "installed pralk ${options[*]} failed to cut the sample"
    [[ $(ls "$scratch/$cut" | wc -l) -eq 14 ]] || fail "installed pralk ${options[*]} did not cut all 14 files"
done
diff -r "$scratch/cut" "$scratch/sync" >&2 || fail "installed pralk --sync cut other files"

echo "== the installed completion"
# Completes LINE (the cursor at its end) with the installed bash completion, as
# bash-completion loads it, and prints the candidates sorted, one line.
complete_line() {
    SAMPLE=$sample bash -c '
        source /usr/share/bash-completion/bash_completion
        compopt() { :; }  # a builtin for completions that bash itself calls
        line=$1
        read -ra COMP_WORDS <<<"$line"
        [[ $line == *" " ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMP_LINE=$line
        COMP_POINT=${#line}
        _completion_loader "${COMP_WORDS[0]}"
        $(complete -p "${COMP_WORDS[0]}" | sed -n "s/.*-F \([^ ]*\) .*/\1/p") "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" ""
        printf "%s\n" "${COMPREPLY[@]}" | sort | xargs' _ "$1"
}
while IFS='|' read -r line want; do
    line=${line//SAMPLE/$sample}
    got=$(complete_line "$line")
    [[ $got == "$want" ]] || fail "completing '$line' gave '$got', not '$want'"
done <<'CASES'
pralk --co|--color=
pralk --color |always auto never
pralk --color=a|always auto
pralk --me|--merge
pralk --sa|--salvage
pralk --d|--directory= --disk=
pralk SAMPLE -d |0 1
pralk -d |
pralk - -d |
pralk --repair-to new.d88 SAMPLE -d |0 1
pralk --repair-to SAMPLE new.d88 -d |
pralk --put SAMPLE new.d88 -d |
d88info SAMPLE |0 1
d88info --|-- --help --version
d88info SAMPLE 0 |
CASES
# Every option pralk's help names is completed.
offered=$(complete_line "pralk -")
for option in $(/usr/bin/pralk --help | grep -o -- '--\?[a-zA-Z][a-z-]*' | sort -u); do
    grep -qw -- "$option" <<<"${offered//=/}" || fail "bash completion lacks $option"
done
for f in /usr/share/zsh/vendor-completions/_pralk /usr/share/zsh/vendor-completions/_d88info; do
    zsh -n "$f" || fail "$f is not valid zsh"
done
echo "bash completion: 15 cases and every option of pralk --help"

echo "== example: against the installed packages"
cmake -S examples -B "$scratch/deb-find" -G Ninja -DD88_FROM=package >/dev/null
cmake --build "$scratch/deb-find" >/dev/null
check_listing "$scratch/deb-find/d88_list_tracks" "find_package in /usr"
cmake -S examples -B "$scratch/deb-pc" -G Ninja -DD88_FROM=pkg-config >/dev/null
cmake --build "$scratch/deb-pc" >/dev/null
check_listing "$scratch/deb-pc/d88_list_tracks" "pkg-config in /usr"

echo "== dpkg -r of the three packages"
"${root_cmd[@]}" dpkg -r pralk libd88-dev "$library"
check_removed "$scratch/listed" "${packages[@]}"

echo "== dpkg -i of $library alone"
# The library on its own, as a program built on it needs it: no headers, no
# libd88.so link, no commands; the example built above runs on it.
"${root_cmd[@]}" dpkg -i "${deb[$library]}"
: >"$scratch/listed-alone"
check_installed "$library" "$scratch/listed-alone"
ldconfig_knows_libd88
for path in /usr/include/d88 "$multiarch_libdir/libd88.so" /usr/bin/pralk /usr/bin/d88info; do
    [[ ! -e $path ]] || fail "$path is there with $library alone"
done
check_listing "$scratch/deb-find/d88_list_tracks" "$library alone"
"${root_cmd[@]}" dpkg -r "$library"
check_removed "$scratch/listed-alone" "$library"

echo "== package checks passed"
