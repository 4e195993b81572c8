#!/bin/sh
# A bounded run of extract_fuzz: configures a clang tree, builds the target, writes the seeds
# and fuzzes for SECONDS (default 60). Usage: run_extract_fuzz.sh BUILD_DIR [SECONDS]
set -eu
build=${1:?usage: run_extract_fuzz.sh BUILD_DIR [SECONDS]}
seconds=${2:-60}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$build"
# clang has no GBK execution charset: the launcher drops that option, which only changes the
# bytes of the installer's Chinese literals, none of which the member walk uses.
launcher="$build/without-gbk-charset.sh"
cat >"$launcher" <<'SCRIPT'
#!/bin/sh
compiler=$1; shift
for argument do
  shift
  [ "$argument" = -fexec-charset=GBK ] || set -- "$@" "$argument"
done
exec "$compiler" "$@"
SCRIPT
chmod +x "$launcher"
cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher" -DGBSETUP_FUZZ=ON >/dev/null
cmake --build "$build" -j2 --target extract_fuzz
corpus="$build/extract-corpus"
python3 "$source_dir/tests/fuzz/make_extract_seeds.py" "$corpus"
"$build/tests/extract_fuzz" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=1024 "$corpus"
