\name{read_tarnwick}
\alias{read_tarnwick}
\title{Read the results of a Tarnwick run}
\usage{
read_tarnwick(prefix, loci = NULL)
}
\arguments{
\item{prefix}{the run's output prefix, with its folder (as given to
  tarnwick-report), the \code{-o} prefix of a tarnwick-report over several
  chains, or a merged table of \code{tarnwick-vcf merge} (a \code{.tsv} file).}
\item{loci}{a locus table (a file or a data frame): the locus number in the
  first column, then any columns. By default \code{PREFIX_loci.tsv} when it
  exists.}
}
\value{
A list of data frames, one for each file found:
\item{loci}{the per-locus results of \code{PREFIX_fst.txt}: \code{locus},
  the locus table's columns, \code{prob}, \code{log10_PO}, \code{alpha},
  \code{fst}; for a merged table, the table itself.}
\item{trace}{\code{PREFIX.sel}: \code{iteration}, \code{logL}, \code{Fis1}
  \dots (dominant and matrix data), \code{Fst1} \dots, \code{alpha1} \dots
  (named by locus number).}
\item{acceptance}{\code{PREFIX_AccRte.txt}: the acceptance rates of the
  first locus and population, one row every 1/50 of the sampling run.}
\item{freq}{\code{PREFIX_freq.txt} (with \code{-out_freq}):
  \code{population}, then one column per locus.}
\item{report, convergence, rhat}{the tables of tarnwick-report
  (\code{PREFIX_report.tsv}, \code{PREFIX_convergence.tsv}, and for several
  chains \code{OUT_report.tsv} and \code{OUT_rhat.tsv}).}
}
\description{
Reads the files a run of tarnwick, tarnwick-report or \code{tarnwick-vcf
merge} writes, as they are written, into data frames with usable column
names. The column \code{log10(PO)} is named \code{log10_PO}; the locus and
iteration numbers, which have no header label, are the columns
\code{locus} and \code{iteration}; the label \code{a_p} of the acceptance
rates, for which the rows hold no value, is left out.
}
\details{
A locus table joins its columns (chromosome, position, marker name, \dots)
to the per-locus results by locus number; every locus of the run must have
its row. A row of a file with the wrong number of fields is an error that
names the file and the line.
}
\examples{
\dontrun{
run <- read_tarnwick("results/snps")
head(run$loci)
chains <- read_tarnwick("chain1/snps_chains")
chains$rhat
}
}
