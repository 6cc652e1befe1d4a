body_lines <- function(file) length(readLines(file)) - 1L

# Every data kind: (prefix, Fis columns in the trace, acceptance columns,
# locus table columns joined).
kinds <- list(
  list("codominant", FALSE, c("alpha", "beta", "ances"), c("chrom", "pos", "marker")),
  list("dominant", TRUE, c("alpha", "beta", "ances", "freq"), c("chrom", "pos", "marker")),
  list("snp_matrix", TRUE, c("alpha", "beta", "ances", "freq", "f", "mu", "delta", "sigma1", "sigma2"),
       character()),
  list("intensity", TRUE, c("alpha", "beta", "ances", "freq", "f", "mu", "delta", "sigma1", "sigma2"),
       character()),
  list("pool", FALSE, c("alpha", "beta", "ances"), character()),
  list("chain1/snps", FALSE, c("alpha", "beta", "ances"), character()),
  list("vcf.part1", TRUE, c("alpha", "beta", "ances", "freq", "f", "mu", "delta", "sigma1", "sigma2"),
       c("CHROM", "POS", "ID", "REF", "ALT"))
)

test_that("every kind's per-locus results, trace and acceptance rates are read whole", {
  for (kind in kinds) {
    prefix <- fixture(kind[[1]])
    run <- read_tarnwick(prefix)
    info <- kind[[1]]

    expect_named(run$loci, c("locus", kind[[4]], "prob", "log10_PO", "alpha", "fst"))
    expect_equal(nrow(run$loci), body_lines(paste0(prefix, "_fst.txt")), info = info)
    expect_type(run$loci$locus, "integer")
    expect_true(all(run$loci$prob >= 0 & run$loci$prob <= 1), info = info)
    # log10(PO) is the log10 of prob / (1 - prob), printed to 5 digits.
    inner <- run$loci$prob > 0 & run$loci$prob < 1
    odds <- log10(run$loci$prob[inner] / (1 - run$loci$prob[inner]))
    expect_equal(run$loci$log10_PO[inner], odds, tolerance = 1e-3, info = info)
    expect_true(all(run$loci$log10_PO[run$loci$prob == 1] == 1000), info = info)

    trace <- run$trace
    expect_equal(nrow(trace), body_lines(paste0(prefix, ".sel")), info = info)
    expect_equal(names(trace)[1:2], c("iteration", "logL"))
    expect_type(trace$iteration, "integer")
    expect_true(all(diff(trace$iteration) == 2L), info = info)
    expect_equal(any(grepl("^Fis", names(trace))), kind[[2]], info = info)
    expect_equal(names(trace)[grepl("^alpha", names(trace))], paste0("alpha", run$loci$locus), info = info)

    expect_named(run$acceptance, kind[[3]])
    expect_equal(nrow(run$acceptance), body_lines(paste0(prefix, "_AccRte.txt")), info = info)
    expect_true(all(run$acceptance >= 0 & run$acceptance <= 2), info = info)
  }
})

test_that("numbers are the ones written, on the first row and the later ones", {
  loci <- read_tarnwick(fixture("codominant"))$loci
  expect_equal(unlist(loci[1, c("locus", "prob", "log10_PO", "alpha", "fst")]),
               c(locus = 1, prob = 0.0909091, log10_PO = -1, alpha = -0.043773, fst = 0.10784))
  expect_equal(unlist(loci[3, c("prob", "log10_PO", "alpha", "fst")]),
               c(prob = 0.15152, log10_PO = -0.74819, alpha = -0.15833, fst = 0.10058))
  trace <- read_tarnwick(fixture("codominant"))$trace
  expect_equal(trace$iteration[1], 202L)
  expect_equal(trace$logL[1], -4794.2817)
  expect_equal(trace$Fst5[1], 0.15014236)
})

test_that("left-out loci keep their numbers, and the locus table joins by number", {
  run <- read_tarnwick(fixture("dominant"))
  expect_false(any(c(3L, 7L) %in% run$loci$locus))
  expect_equal(nrow(run$loci), 148L)
  expect_equal(run$loci$marker[run$loci$locus == 8L], "b008")
  expect_equal(run$loci$chrom[run$loci$locus == 150L], "lg3")
  expect_false(any(c("alpha3", "locus3") %in% c(names(run$trace), names(run$freq))))

  freq <- run$freq
  expect_equal(freq$population, 1:4)
  expect_equal(names(freq)[-1], paste0("locus", run$loci$locus))
  expect_true(all(freq[-1] >= 0 & freq[-1] <= 1))
})

test_that("a locus table given replaces the one found, and a bad one is refused", {
  prefix <- fixture("dominant")
  table <- data.frame(n = 1:150, gene = sprintf("g%d", 1:150))
  expect_named(read_tarnwick(prefix, loci = table)$loci,
               c("locus", "gene", "prob", "log10_PO", "alpha", "fst"))
  expect_error(read_tarnwick(prefix, loci = table[-8, ]), "no row for locus 8 of the run")
  expect_error(read_tarnwick(prefix, loci = rbind(table, table[5, ])), "locus 5 appears twice")
  expect_error(read_tarnwick(prefix, loci = data.frame(n = 1:150, fst = 0)), "column 'fst'")
  expect_error(read_tarnwick(prefix, loci = data.frame(n = 1:150)), "at least one more column")
})

test_that("the tables of tarnwick-report are read, one run, several chains and a merged table", {
  run <- read_tarnwick(fixture("codominant"))
  expect_named(run$report, c("locus", "chrom", "pos", "marker", "prob", "log10_PO", "qvalue", "alpha",
                             "fst", "call"))
  expect_type(run$report$qvalue, "double")
  expect_true(all(run$report$call %in% c("-", "outlier diversifying", "outlier balancing")))
  expect_equal(run$convergence$column[1], "logL")

  chains <- read_tarnwick(fixture("chains"))
  expect_named(chains, c("report", "rhat"))
  expect_equal(nrow(chains$report), 50L)
  expect_true(all(chains$report$chains_agree %in% c("yes", "no")))
  expect_true(all(chains$report$prob_min <= chains$report$prob & chains$report$prob <= chains$report$prob_max))
  expect_named(chains$rhat, c("column", "rhat", "ess_bulk", "ess_tail", "status"))

  merged <- read_tarnwick(fixture("merged.tsv"))
  expect_named(merged, c("loci", "report"))
  expect_named(merged$loci, c("locus", "CHROM", "POS", "ID", "REF", "ALT", "prob", "log10_PO", "alpha", "fst"))
  expect_equal(merged$loci$locus, 1:385)
  expect_type(merged$loci$POS, "integer")
  expect_equal(merged$report$qvalue[1], 0.865634)
  # Chunk 2's first locus is locus 194 of the whole conversion.
  part2 <- read_tarnwick(fixture("vcf.part2"))$loci
  expect_equal(merged$loci$prob[194], part2$prob[1])
  expect_equal(merged$loci$ID[194], part2$ID[1])
})

test_that("a text column keeps its letters, and NA stands for a missing number", {
  prefix <- write_lines(c("column\trhat\tess_bulk\tstatus", "logL\tNA\t12\tconstant", "Fst1\t1.5\tNA\tNA"),
                        "_rhat.tsv")
  rhat <- read_tarnwick(prefix)$rhat
  expect_equal(rhat$rhat, c(NA, 1.5))
  expect_equal(rhat$ess_bulk, c(12L, NA))
  expect_equal(rhat$status, c("constant", "NA"))
  loci <- write_lines(c("locus\tREF\tALT", "1\tA\tT", "2\tC\tT"), "_loci.tsv")
  writeLines(c("    prob  log10(PO)  alpha  fst", "1  0.5 0 0.1 0.2", "2  0.25 -0.47712 0.1 0.2"),
             paste0(loci, "_fst.txt"))
  expect_equal(read_tarnwick(loci)$loci$ALT, c("T", "T"))
})

test_that("a missing run or a damaged file is refused, naming the file and the line", {
  expect_error(read_tarnwick(file.path(tempdir(), "nothing")), "no result file of Tarnwick at")
  short <- write_lines(c("    prob  log10(PO)  alpha  fst", "1  0.5 0 0.1 0.2", "2  0.5 0 0.1"), "_fst.txt")
  expect_error(read_tarnwick(short), "_fst.txt line 3: 4 fields, expected 5")
  header <- write_lines(c("prob log10PO alpha fst", "1 0.5 0 0.1 0.2"), "_fst.txt")
  expect_error(read_tarnwick(header), "line 1: the header 'prob log10\\(PO\\) alpha fst' expected")
  trace <- write_lines(c("logL Fst1", "2   -10 0.1", "4   -11 0.1 0.3"), ".sel")
  expect_error(read_tarnwick(trace), "\\.sel line 3: 4 fields, expected 3")
  gap <- write_lines(c("alpha beta  ances ", "0.00 0.500 0.375", "", "0.00 0.375 0.188"), "_AccRte.txt")
  expect_error(read_tarnwick(gap), "_AccRte.txt line 3: 0 fields, expected 3")
})

test_that("the locus plot and the trace are drawn from every kind of result", {
  pdf(NULL)
  on.exit(dev.off())
  run <- read_tarnwick(fixture("codominant"))
  expect_identical(plot_tarnwick(run), run)
  expect_silent(plot_tarnwick(run, which = "loci", y = "qvalue", against = "alpha"))
  chains <- read_tarnwick(fixture("chains"))
  expect_silent(plot_tarnwick(chains, which = "loci"))
  expect_silent(plot_tarnwick(fixture("merged.tsv"), which = "loci", y = "qvalue"))
  expect_error(plot_tarnwick(chains, which = "trace"), "no trace")
  expect_error(plot_tarnwick(fixture("dominant"), y = "qvalue"), "need the report")
})
