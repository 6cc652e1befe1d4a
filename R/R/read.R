# Readers of the files the programs write, taken as they are written: the
# per-locus table and the trace have a header one field short (the locus or
# iteration number has no label), the acceptance rates of every kind but the
# codominant one name a column, a_p, for which the rows hold no value, and
# the frequency matrix has a header one field short as well.

#' Read the results of a Tarnwick run
#'
#' @param prefix the run's output prefix, with its folder (as given to
#'   tarnwick-report), the \code{-o} prefix of a tarnwick-report over several
#'   chains, or a merged table of \code{tarnwick-vcf merge} (a \code{.tsv}
#'   file).
#' @param loci a locus table (a file or a data frame): the locus number in
#'   the first column, then any columns. By default \code{PREFIX_loci.tsv}
#'   when it exists.
#' @return a list of data frames, one for each file found (see the details).
#' @details The list holds, where their files exist: \code{loci}, the
#'   per-locus results (\code{PREFIX_fst.txt}: \code{locus}, the locus
#'   table's columns, \code{prob}, \code{log10_PO}, \code{alpha},
#'   \code{fst}), or the merged table itself; \code{trace}
#'   (\code{PREFIX.sel}: \code{iteration}, \code{logL}, \code{Fis1} ...,
#'   \code{Fst1} ..., \code{alpha1} ...); \code{acceptance}
#'   (\code{PREFIX_AccRte.txt}, one row every 1/50 of the sampling run);
#'   \code{freq} (\code{PREFIX_freq.txt}: \code{population}, then one column
#'   per locus); and the tables of tarnwick-report: \code{report},
#'   \code{convergence}, \code{rhat}. The column \code{log10(PO)} is named
#'   \code{log10_PO}.
#' @examples
#' \dontrun{
#' run <- read_tarnwick("results/snps")
#' head(run$loci)
#' }
#' @export
read_tarnwick <- function(prefix, loci = NULL) {
  if (!is.character(prefix) || length(prefix) != 1L || is.na(prefix))
    stop("read_tarnwick: prefix must be one path", call. = FALSE)
  merged <- grepl("\\.tsv$", prefix) && file.exists(prefix)
  stem <- if (merged) sub("\\.tsv$", "", prefix) else prefix
  path <- function(ending) paste0(stem, ending)
  found <- function(ending) file.exists(path(ending))

  out <- list()
  if (merged) {
    out$loci <- read_tab_table(prefix)
  } else if (found("_fst.txt")) {
    out$loci <- read_locus_results(path("_fst.txt"))
  }
  if (found(".sel") && !merged) out$trace <- read_trace(path(".sel"))
  if (found("_AccRte.txt") && !merged) out$acceptance <- read_acceptance(path("_AccRte.txt"))
  if (found("_freq.txt") && !merged) out$freq <- read_freq(path("_freq.txt"))
  for (table in c("report", "convergence", "rhat")) {
    ending <- paste0("_", table, ".tsv")
    if (found(ending)) out[[table]] <- read_tab_table(path(ending))
  }
  if (length(out) == 0L)
    stop(sprintf("read_tarnwick: no result file of Tarnwick at '%s' (looked for %s_fst.txt, %s.sel, %s_report.tsv, ...)",
                 prefix, stem, stem, stem), call. = FALSE)

  if (is.null(loci) && !merged && found("_loci.tsv")) loci <- path("_loci.tsv")
  if (!is.null(loci) && !is.null(out$loci)) out$loci <- join_locus_table(out$loci, loci)
  out
}

# The body of a whitespace-separated numeric table under one header line,
# with the given column names; a row of another width is an error naming
# its line.
read_numeric_body <- function(file, names) {
  widths <- count.fields(file, sep = "", quote = "", comment.char = "", blank.lines.skip = FALSE)
  body <- widths[-1L]
  wrong <- which(body != length(names))
  if (length(wrong) > 0L)
    stop(sprintf("%s line %d: %d fields, expected %d (%s)", file, wrong[1L] + 1L, body[wrong[1L]],
                 length(names), paste(names, collapse = " ")), call. = FALSE)
  values <- scan(file, what = double(), skip = 1L, quiet = TRUE, na.strings = character())
  table <- as.data.frame(matrix(values, ncol = length(names), byrow = TRUE,
                                dimnames = list(NULL, names)))
  table
}

header_fields <- function(file) {
  first <- readLines(file, n = 1L, warn = FALSE)
  if (length(first) == 0L) stop(sprintf("%s: the file is empty; a header line expected", file), call. = FALSE)
  fields <- strsplit(trimws(first), "[[:space:]]+")[[1L]]
  fields[nzchar(fields)]
}

read_locus_results <- function(file) {
  header <- header_fields(file)
  if (!identical(header, c("prob", "log10(PO)", "alpha", "fst")))
    stop(sprintf("%s line 1: the header 'prob log10(PO) alpha fst' expected", file), call. = FALSE)
  table <- read_numeric_body(file, c("locus", "prob", "log10_PO", "alpha", "fst"))
  table$locus <- as.integer(table$locus)
  table
}

read_trace <- function(file) {
  table <- read_numeric_body(file, c("iteration", header_fields(file)))
  table$iteration <- as.integer(table$iteration)
  table
}

read_acceptance <- function(file) {
  # Nothing moves a_p: its label stands in the header, its value in no row.
  read_numeric_body(file, setdiff(header_fields(file), "a_p"))
}

read_freq <- function(file) {
  header <- header_fields(file)
  widths <- count.fields(file, sep = "", quote = "", comment.char = "", blank.lines.skip = FALSE)[-1L]
  wrong <- which(widths != length(header) + 1L)
  if (length(wrong) > 0L)
    stop(sprintf("%s line %d: %d fields, expected %d (the population and one per locus)", file,
                 wrong[1L] + 1L, widths[wrong[1L]], length(header) + 1L), call. = FALSE)
  rows <- strsplit(trimws(readLines(file, warn = FALSE)[-1L]), "[[:space:]]+")
  population <- vapply(rows, `[`, "", 1L)
  if (!all(grepl("^pop[0-9]+$", population)))
    stop(sprintf("%s: every row should start with popN", file), call. = FALSE)
  values <- matrix(as.numeric(unlist(lapply(rows, `[`, -1L))), ncol = length(header), byrow = TRUE,
                   dimnames = list(NULL, header))
  data.frame(population = as.integer(sub("^pop", "", population)), values, check.names = FALSE)
}

# The tab-separated tables of tarnwick-report and tarnwick-vcf, whose header
# is complete. Each column is read as text first: a column of numbers (where
# tarnwick-report writes NA for a value it could not compute) becomes
# numeric, any other stays text as written, so that an ALT column of T
# alleles or a marker named NA keep their letters.
read_tab_table <- function(file) {
  table <- read.delim(file, check.names = FALSE, quote = "", comment.char = "",
                      colClasses = "character", na.strings = character())
  table[] <- lapply(table, numbers_or_text)
  names(table)[names(table) == "log10(PO)"] <- "log10_PO"
  table
}

numbers_or_text <- function(text) {
  given <- text != "NA"
  values <- suppressWarnings(as.numeric(text))
  if (!any(given)) return(values)
  if (anyNA(values[given])) return(text)
  whole <- values[given] == round(values[given]) & abs(values[given]) <= .Machine$integer.max
  if (all(whole) && !any(grepl("[.eE]", text[given]))) return(as.integer(values))
  values
}

join_locus_table <- function(results, loci) {
  name <- if (is.character(loci)) loci else "the locus table"
  table <- if (is.character(loci)) read_tab_table(loci) else as.data.frame(loci)
  if (ncol(table) < 2L)
    stop(sprintf("%s: the locus number and at least one more column expected", name), call. = FALSE)
  names(table)[1L] <- "locus"
  twice <- anyDuplicated(table$locus)
  if (twice > 0L)
    stop(sprintf("%s: locus %s appears twice", name, table$locus[twice]), call. = FALSE)
  clash <- intersect(names(table)[-1L], names(results))
  if (length(clash) > 0L)
    stop(sprintf("%s: column '%s' is also a column of the results", name, clash[1L]), call. = FALSE)
  row <- match(results$locus, table$locus)
  if (anyNA(row))
    stop(sprintf("%s: no row for locus %d of the run", name, results$locus[which(is.na(row))[1L]]),
         call. = FALSE)
  joined <- cbind(results["locus"], table[row, -1L, drop = FALSE], results[-1L])
  rownames(joined) <- NULL
  joined
}
