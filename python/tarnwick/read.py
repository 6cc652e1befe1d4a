"""Readers of the files the programs write, taken as they are written.

The per-locus table and the trace have a header one field short (the locus
or iteration number has no label), the acceptance rates of every kind but
the codominant one name a column, a_p, for which the rows hold no value, and
the frequency matrix has a header one field short as well.
"""

import os

import pandas as pd

LOCUS_RESULTS_HEADER = ["prob", "log10(PO)", "alpha", "fst"]
REPORT_TABLES = ["report", "convergence", "rhat"]


def read_tarnwick(prefix, loci=None):
    """Read the results of a Tarnwick run into a dict of DataFrames.

    prefix: the run's output prefix with its folder (as given to
    tarnwick-report), the -o prefix of a tarnwick-report over several chains,
    or a merged table of `tarnwick-vcf merge` (a .tsv file).
    loci: a locus table (a path or a DataFrame): the locus number in the
    first column, then any columns; by default PREFIX_loci.tsv when it exists.

    The dict holds, where their files exist: "loci", the per-locus results
    (PREFIX_fst.txt: locus, the locus table's columns, prob, log10_PO, alpha,
    fst), or the merged table itself; "trace" (PREFIX.sel: iteration, logL,
    Fis1..., Fst1..., alpha1...); "acceptance" (PREFIX_AccRte.txt); "freq"
    (PREFIX_freq.txt: population, then one column per locus); and the tables
    of tarnwick-report: "report", "convergence", "rhat".
    """
    prefix = os.fspath(prefix)
    merged = prefix.endswith(".tsv") and os.path.isfile(prefix)
    stem = prefix[: -len(".tsv")] if merged else prefix

    def path(ending):
        return stem + ending

    def found(ending):
        return os.path.isfile(path(ending))

    out = {}
    if merged:
        out["loci"] = read_tab_table(prefix)
    elif found("_fst.txt"):
        out["loci"] = read_locus_results(path("_fst.txt"))
    if not merged:
        for key, ending, reader in [("trace", ".sel", read_trace),
                                    ("acceptance", "_AccRte.txt", read_acceptance),
                                    ("freq", "_freq.txt", read_freq)]:
            if found(ending):
                out[key] = reader(path(ending))
    for table in REPORT_TABLES:
        if found("_" + table + ".tsv"):
            out[table] = read_tab_table(path("_" + table + ".tsv"))
    if not out:
        raise FileNotFoundError(
            f"read_tarnwick: no result file of Tarnwick at '{prefix}' "
            f"(looked for {stem}_fst.txt, {stem}.sel, {stem}_report.tsv, ...)")

    if loci is None and not merged and found("_loci.tsv"):
        loci = path("_loci.tsv")
    if loci is not None and "loci" in out:
        out["loci"] = join_locus_table(out["loci"], loci)
    return out


def _header_fields(file):
    with open(file) as stream:
        first = stream.readline()
    if not first:
        raise ValueError(f"{file}: the file is empty; a header line expected")
    return first.split()


def _read_numeric_body(file, names):
    """The body under one header line, one column per name; a row of
    another width is an error naming its line."""
    with open(file) as stream:
        next(stream)
        for number, line in enumerate(stream, start=2):
            width = len(line.split())
            if width != len(names):
                raise ValueError(f"{file} line {number}: {width} fields, expected {len(names)} "
                                 f"({' '.join(names)})")
    return pd.read_csv(file, sep=r"\s+", header=None, skiprows=1, names=names,
                       dtype=float, engine="c")


def read_locus_results(file):
    if _header_fields(file) != LOCUS_RESULTS_HEADER:
        raise ValueError(f"{file} line 1: the header 'prob log10(PO) alpha fst' expected")
    table = _read_numeric_body(file, ["locus", "prob", "log10_PO", "alpha", "fst"])
    table["locus"] = table["locus"].astype("int64")
    return table


def read_trace(file):
    table = _read_numeric_body(file, ["iteration"] + _header_fields(file))
    table["iteration"] = table["iteration"].astype("int64")
    return table


def read_acceptance(file):
    # Nothing moves a_p: its label stands in the header, its value in no row.
    return _read_numeric_body(file, [f for f in _header_fields(file) if f != "a_p"])


def read_freq(file):
    loci = _header_fields(file)
    rows = []
    with open(file) as stream:
        next(stream)
        for number, line in enumerate(stream, start=2):
            fields = line.split()
            if len(fields) != len(loci) + 1 or not fields[0].startswith("pop"):
                raise ValueError(f"{file} line {number}: popN and {len(loci)} frequencies expected")
            rows.append([int(fields[0][3:])] + [float(v) for v in fields[1:]])
    table = pd.DataFrame(rows, columns=["population"] + loci)
    table["population"] = table["population"].astype("int64")
    return table


def _numbers_or_text(column):
    """A column of numbers (where tarnwick-report writes NA for a value it
    could not compute) becomes numeric; any other stays text as written, so
    that an ALT column of T alleles or a marker named NA keep their letters."""
    given = column != "NA"
    values = pd.to_numeric(column.where(given), errors="coerce")
    if not given.any():
        return values.astype(float)
    if values[given].isna().any():
        return column
    whole = column[given].str.fullmatch(r"[-+]?[0-9]+").all()
    if whole and given.all():
        return values.astype("int64")
    if whole:
        return values.astype("Int64")
    return values.astype(float)


def read_tab_table(file):
    """The tab-separated tables of tarnwick-report and tarnwick-vcf, whose
    header is complete."""
    table = pd.read_csv(file, sep="\t", dtype=str, keep_default_na=False, na_values=[],
                        quoting=3)
    table = table.apply(_numbers_or_text)
    return table.rename(columns={"log10(PO)": "log10_PO"})


def join_locus_table(results, loci):
    name = loci if isinstance(loci, (str, os.PathLike)) else "the locus table"
    table = read_tab_table(loci) if isinstance(loci, (str, os.PathLike)) else pd.DataFrame(loci)
    if table.shape[1] < 2:
        raise ValueError(f"{name}: the locus number and at least one more column expected")
    table = table.rename(columns={table.columns[0]: "locus"})
    twice = table["locus"].duplicated()
    if twice.any():
        raise ValueError(f"{name}: locus {table['locus'][twice].iloc[0]} appears twice")
    clash = [c for c in table.columns[1:] if c in results.columns]
    if clash:
        raise ValueError(f"{name}: column '{clash[0]}' is also a column of the results")
    missing = ~results["locus"].isin(table["locus"])
    if missing.any():
        raise ValueError(f"{name}: no row for locus {results['locus'][missing].iloc[0]} of the run")
    joined = results[["locus"]].merge(table, on="locus", how="left", validate="one_to_one")
    return pd.concat([joined, results.drop(columns="locus")], axis=1)
