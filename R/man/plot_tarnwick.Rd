\name{plot_tarnwick}
\alias{plot_tarnwick}
\title{Plot the results of a Tarnwick run}
\usage{
plot_tarnwick(x, which = c("loci", "trace"), y = c("log10_PO", "qvalue"),
  against = c("fst", "alpha"), q = 0.05)
}
\arguments{
\item{x}{a list from \code{\link{read_tarnwick}}, or a prefix to read.}
\item{which}{the plots to draw: \code{"loci"}, \code{"trace"} or both.}
\item{y}{\code{"log10_PO"} or \code{"qvalue"} (drawn as -log10(q); needs
  the report of tarnwick-report).}
\item{against}{\code{"fst"} or \code{"alpha"}.}
\item{q}{the target false discovery rate: loci with a q-value at or below
  it are drawn in colour (red for a positive alpha, blue for a negative
  one), with a dashed line at the lowest evidence among them.}
}
\value{\code{x}, invisibly.}
\description{
The locus plot (log10 of the posterior odds, or the q-value, of each locus
against its Fst or its mean locus effect alpha) and the trace (the
log-likelihood and the population Fst along the kept iterations).
}
\details{
Loci at prob 1 or 0 (log10(PO) written as 1000 or -1000) and at q-value 0
are drawn as triangles at the edge of the scale. Without a report the loci
are drawn uncoloured.
}
\examples{
\dontrun{
plot_tarnwick(read_tarnwick("results/snps"))
plot_tarnwick("results/snps", which = "loci", y = "qvalue")
}
}
