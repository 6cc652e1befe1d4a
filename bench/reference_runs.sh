#!/usr/bin/env bash
# Byte-for-byte guard for optimisations, beyond the golden tests: seeded runs
# on larger simulated data of every kind, with longer schedules (several
# full-likelihood refreshes), -fstat, discard lists, the beta Fis prior, a
# changed threshold and prior odds. Record them once with a trusted build,
# then check every later build against them.
#
#   bench/reference_runs.sh record DIR SEEDED_RUN SIMULATE
#   bench/reference_runs.sh check  DIR SEEDED_RUN [OPTIONS...]
#
# SEEDED_RUN is bench's tarnwick_seeded_run, SIMULATE tarnwick-simulate (used
# when recording, to make the data sets under DIR/data). `check` runs every
# case again into DIR/check and compares each result file and the console
# output with the recorded ones; it exits 1 at the first difference.
# OPTIONS are added to every run of the check (-threads 8, say: the files
# must not change with the number of threads).
set -euo pipefail

mode=${1:?usage: reference_runs.sh record|check DIR SEEDED_RUN [SIMULATE]}
dir=${2:?missing DIR}
run=${3:?missing SEEDED_RUN}

seed=987654321
long="-n 200 -thin 10 -burn 1500 -nbp 4 -pilot 250 -out_pilot -out_freq"
short="-n 100 -thin 5 -burn 1100 -nbp 3 -pilot 150 -out_pilot -out_freq"

# name | data set | options
cases() {
    cat <<EOF
cod2|cod2.txt|$long
cod2_fstat|cod2.txt|$long -fstat
cod10_discard|cod10.txt|$long -d $dir/data/cod10_discard.txt -pr_odds 3
dom_discard|dom.txt|$long -d $dir/data/dom_discard.txt
dom_beta_fis|dom.txt|$short -beta_fis -m_fis 0.2 -sd_fis 0.05
dom_unif_bounds|dom.txt|$short -lb_fis 0.1 -hb_fis 0.6
intensity_discard|intensity.txt|$short -d $dir/data/intensity_discard.txt
intensity_threshold|intensity.txt|$short -aflp_pc 0.15 -fstat
snp|snp.txt|$long -snp
EOF
}

make_data() {
    local sim=${1:?missing SIMULATE}
    mkdir -p "$dir/data"
    local d=$dir/data
    "$sim" --kind codominant --loci 300 --populations 8 --sample-size 40 --fst 0.05,0.1,0.2,0.1,0.08,0.15,0.1,0.3 --seed 11 --output "$d/cod2"
    "$sim" --kind codominant --loci 80 --populations 5 --alleles 10 --sample-size 20,60,100,30,50 --seed 12 --output "$d/cod10"
    "$sim" --kind dominant --loci 300 --populations 6 --sample-size 30 --fis 0.1 --seed 13 --output "$d/dom"
    "$sim" --kind intensity --loci 60 --populations 4 --sample-size 30 --missing 0.05 --seed 14 --output "$d/intensity"
    "$sim" --kind snp --loci 200 --populations 5 --sample-size 40 --missing 0.02 --seed 15 --output "$d/snp"
    printf '3\n17\n18\n80\n' > "$d/cod10_discard.txt"
    printf '1\n150\n151\n300\n' > "$d/dom_discard.txt"
    printf '2\n33\n' > "$d/intensity_discard.txt"
}

run_all() {
    local out=$1
    shift
    rm -rf "$out"
    mkdir -p "$out"
    while IFS='|' read -r name data options; do
        mkdir -p "$out/$name"
        # shellcheck disable=SC2086
        "$run" "$seed" $options "$@" -od "$out/$name/" -o run "$dir/data/$data" > "$out/$name/console.txt"
        echo "ran $name"
    done < <(cases)
}

case $mode in
record)
    make_data "${4:?missing SIMULATE}"
    run_all "$dir/recorded"
    ;;
check)
    run_all "$dir/check" "${@:4}"
    status=0
    while IFS='|' read -r name _ _; do
        for f in "$dir/recorded/$name"/*; do
            if ! cmp -s "$f" "$dir/check/$name/$(basename "$f")"; then
                echo "DIFFERENT: $name/$(basename "$f")"
                status=1
            fi
        done
        # The seed record is new beside the result files; it holds the seed given.
        if [ "$(ls "$dir/recorded/$name" | grep -vc '_seed\.txt$')" != "$(ls "$dir/check/$name" | grep -vc '_seed\.txt$')" ]; then
            echo "DIFFERENT: $name has another set of files"
            status=1
        fi
    done < <(cases)
    [ $status -eq 0 ] && echo "all reference runs identical"
    exit $status
    ;;
*)
    echo "usage: reference_runs.sh record|check DIR SEEDED_RUN [SIMULATE]" >&2
    exit 2
    ;;
esac
