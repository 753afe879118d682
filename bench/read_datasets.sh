#!/bin/sh
# Reads every set of the shared datasets twice, as the app reads a person's files and with each
# document's true kind handed over, and scores both runs (each score beside the share of
# documents given a value that is not the truth). The texts read the first time are kept, so
# the second run measures understanding alone; what each run prints goes to OUTPUT/<set>-*.log.
#
#   bench/read_datasets.sh BENCH_FOLDER OUTPUT [--now YYYY-MM-DD]
#
# BENCH_FOLDER holds read_dataset_bench (build/bench); the sets are ../shared/datasets beside the
# repository, or DATASETS in the environment.
set -eu

if [ $# -lt 2 ]; then
    echo "usage: $0 BENCH_FOLDER OUTPUT [--now YYYY-MM-DD]" >&2
    exit 2
fi
bin=$1
out=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
datasets=${DATASETS:-$here/../../shared/datasets}
scorer=${SCORER:-$datasets/../bin/score-documents}

mkdir -p "$out"
for set in "$datasets"/*/; do
    name=$(basename "$set")
    texts="$out/$name-texts"
    "$bin/read_dataset_bench" "$set" "$out/$name-read.jsonl" --texts "$texts" "$@" >"$out/$name-read.log" 2>&1
    "$bin/read_dataset_bench" "$set" "$out/$name-kind.jsonl" --texts "$texts" "$@" --true-kind >"$out/$name-kind.log" 2>&1
    echo "== $name, as read"
    "$scorer" "$set" "$out/$name-read.jsonl"
    echo "== $name, kind handed over"
    "$scorer" "$set" "$out/$name-kind.jsonl"
done
