"""The reader on real outputs of every kind (tests/readers/fixtures, made by
tests/readers/make_fixtures.sh; TARNWICK_FIXTURES names another folder)."""

import math
import os
from pathlib import Path

import pandas as pd
import pytest

from tarnwick import read_tarnwick

FIXTURES = Path(os.environ.get("TARNWICK_FIXTURES",
                               Path(__file__).resolve().parents[2] / "tests" / "readers" / "fixtures"))

MATRIX_RATES = ["alpha", "beta", "ances", "freq", "f", "mu", "delta", "sigma1", "sigma2"]

# (prefix, Fis columns in the trace, acceptance columns, locus table columns)
KINDS = [
    ("codominant", False, ["alpha", "beta", "ances"], ["chrom", "pos", "marker"]),
    ("dominant", True, ["alpha", "beta", "ances", "freq"], ["chrom", "pos", "marker"]),
    ("snp_matrix", True, MATRIX_RATES, []),
    ("intensity", True, MATRIX_RATES, []),
    ("pool", False, ["alpha", "beta", "ances"], []),
    ("chain1/snps", False, ["alpha", "beta", "ances"], []),
    ("vcf.part1", True, MATRIX_RATES, ["CHROM", "POS", "ID", "REF", "ALT"]),
]


def body_lines(file):
    with open(file) as stream:
        return sum(1 for _ in stream) - 1


@pytest.mark.parametrize("name,fis,rates,table", KINDS)
def test_every_kind_is_read_whole(name, fis, rates, table):
    prefix = str(FIXTURES / name)
    run = read_tarnwick(prefix)

    loci = run["loci"]
    assert list(loci.columns) == ["locus"] + table + ["prob", "log10_PO", "alpha", "fst"]
    assert len(loci) == body_lines(prefix + "_fst.txt")
    assert loci["locus"].dtype == "int64"
    assert loci["prob"].between(0, 1).all()
    inner = loci[(loci["prob"] > 0) & (loci["prob"] < 1)]
    odds = (inner["prob"] / (1 - inner["prob"])).map(math.log10)
    assert (inner["log10_PO"] - odds).abs().max() < 1e-3
    assert (loci.loc[loci["prob"] == 1, "log10_PO"] == 1000).all()

    trace = run["trace"]
    assert len(trace) == body_lines(prefix + ".sel")
    assert list(trace.columns[:2]) == ["iteration", "logL"]
    assert (trace["iteration"].diff().dropna() == 2).all()
    assert any(c.startswith("Fis") for c in trace.columns) == fis
    assert [c for c in trace.columns if c.startswith("alpha")] == [f"alpha{i}" for i in loci["locus"]]

    assert list(run["acceptance"].columns) == rates
    assert len(run["acceptance"]) == body_lines(prefix + "_AccRte.txt")
    assert ((run["acceptance"] >= 0) & (run["acceptance"] <= 2)).all().all()


def test_numbers_are_the_ones_written():
    run = read_tarnwick(FIXTURES / "codominant")
    first = run["loci"].iloc[0]
    assert (first["locus"], first["prob"], first["log10_PO"], first["alpha"], first["fst"]) == \
        (1, 0.0909091, -1, -0.043773, 0.10784)
    third = run["loci"].iloc[2]
    assert (third["prob"], third["log10_PO"], third["alpha"], third["fst"]) == \
        (0.15152, -0.74819, -0.15833, 0.10058)
    assert (run["trace"]["iteration"][0], run["trace"]["logL"][0], run["trace"]["Fst5"][0]) == \
        (202, -4794.2817, 0.15014236)


def test_left_out_loci_keep_their_numbers_and_the_table_joins_by_number():
    run = read_tarnwick(FIXTURES / "dominant")
    loci = run["loci"].set_index("locus")
    assert len(loci) == 148 and 3 not in loci.index and 7 not in loci.index
    assert loci.loc[8, "marker"] == "b008" and loci.loc[150, "chrom"] == "lg3"
    assert "alpha3" not in run["trace"].columns

    freq = run["freq"]
    assert list(freq["population"]) == [1, 2, 3, 4]
    assert list(freq.columns[1:]) == [f"locus{i}" for i in loci.index]
    assert ((freq.iloc[:, 1:] >= 0) & (freq.iloc[:, 1:] <= 1)).all().all()


def test_a_locus_table_given_replaces_the_one_found_and_a_bad_one_is_refused():
    prefix = FIXTURES / "dominant"
    table = pd.DataFrame({"n": range(1, 151), "gene": [f"g{i}" for i in range(1, 151)]})
    assert list(read_tarnwick(prefix, loci=table)["loci"].columns) == \
        ["locus", "gene", "prob", "log10_PO", "alpha", "fst"]
    cases = [
        (table.drop(index=7), "no row for locus 8 of the run"),
        (pd.concat([table, table.iloc[[4]]]), "locus 5 appears twice"),
        (pd.DataFrame({"n": range(1, 151), "fst": 0}), "column 'fst'"),
        (pd.DataFrame({"n": range(1, 151)}), "at least one more column"),
    ]
    for bad, message in cases:
        with pytest.raises(ValueError, match=message):
            read_tarnwick(prefix, loci=bad)


def test_the_tables_of_the_report_one_run_several_chains_and_a_merged_table():
    run = read_tarnwick(FIXTURES / "codominant")
    assert list(run["report"].columns) == ["locus", "chrom", "pos", "marker", "prob", "log10_PO",
                                           "qvalue", "alpha", "fst", "call"]
    assert run["report"]["qvalue"].dtype == float
    assert run["report"]["call"].isin(["-", "outlier diversifying", "outlier balancing"]).all()
    assert run["convergence"]["column"][0] == "logL"

    chains = read_tarnwick(FIXTURES / "chains")
    assert sorted(chains) == ["report", "rhat"]
    report = chains["report"]
    assert len(report) == 50 and report["chains_agree"].isin(["yes", "no"]).all()
    assert ((report["prob_min"] <= report["prob"]) & (report["prob"] <= report["prob_max"])).all()
    assert list(chains["rhat"].columns) == ["column", "rhat", "ess_bulk", "ess_tail", "status"]

    merged = read_tarnwick(FIXTURES / "merged.tsv")
    assert sorted(merged) == ["loci", "report"]
    loci = merged["loci"]
    assert list(loci.columns) == ["locus", "CHROM", "POS", "ID", "REF", "ALT", "prob", "log10_PO",
                                  "alpha", "fst"]
    assert list(loci["locus"]) == list(range(1, 386)) and loci["POS"].dtype == "int64"
    assert merged["report"]["qvalue"][0] == 0.865634
    # Chunk 2's first locus is locus 194 of the whole conversion.
    part2 = read_tarnwick(FIXTURES / "vcf.part2")["loci"]
    assert (loci["prob"][193], loci["ID"][193]) == (part2["prob"][0], part2["ID"][0])


def write(tmp_path, ending, lines):
    prefix = tmp_path / "run"
    Path(str(prefix) + ending).write_text("\n".join(lines) + "\n")
    return str(prefix)


def test_a_text_column_keeps_its_letters_and_NA_is_a_missing_number(tmp_path):
    prefix = write(tmp_path, "_rhat.tsv",
                   ["column\trhat\tess_bulk\tstatus", "logL\tNA\t12\tconstant", "Fst1\t1.5\tNA\tNA"])
    rhat = read_tarnwick(prefix)["rhat"]
    assert math.isnan(rhat["rhat"][0]) and rhat["rhat"][1] == 1.5
    assert rhat["ess_bulk"][0] == 12 and pd.isna(rhat["ess_bulk"][1])
    assert list(rhat["status"]) == ["constant", "NA"]
    write(tmp_path, "_loci.tsv", ["locus\tREF\tALT", "1\tA\tT", "2\tC\tT"])
    write(tmp_path, "_fst.txt", ["    prob  log10(PO)  alpha  fst", "1  0.5 0 0.1 0.2",
                                 "2  0.25 -0.47712 0.1 0.2"])
    assert list(read_tarnwick(prefix)["loci"]["ALT"]) == ["T", "T"]


@pytest.mark.parametrize("ending,lines,message", [
    ("_fst.txt", ["    prob  log10(PO)  alpha  fst", "1  0.5 0 0.1 0.2", "2  0.5 0 0.1"],
     "_fst.txt line 3: 4 fields, expected 5"),
    ("_fst.txt", ["prob log10PO alpha fst", "1 0.5 0 0.1 0.2"],
     r"line 1: the header 'prob log10\(PO\) alpha fst' expected"),
    (".sel", ["logL Fst1", "2   -10 0.1", "4   -11 0.1 0.3"], r"\.sel line 3: 4 fields, expected 3"),
    ("_AccRte.txt", ["alpha beta  ances ", "0.00 0.500 0.375", "", "0.00 0.375 0.188"],
     "_AccRte.txt line 3: 0 fields, expected 3"),
])
def test_a_damaged_file_is_refused_naming_the_file_and_the_line(tmp_path, ending, lines, message):
    with pytest.raises(ValueError, match=message):
        read_tarnwick(write(tmp_path, ending, lines))


def test_a_missing_run_is_refused(tmp_path):
    with pytest.raises(FileNotFoundError, match="no result file of Tarnwick at"):
        read_tarnwick(tmp_path / "nothing")
