#' Plot the results of a Tarnwick run
#'
#' The locus plot (log10 of the posterior odds, or the q-value, of each locus
#' against its Fst or its mean locus effect alpha) and the trace (the
#' log-likelihood and the population Fst along the kept iterations).
#'
#' @param x a list from \code{\link{read_tarnwick}}, or a prefix to read.
#' @param which the plots to draw: \code{"loci"}, \code{"trace"} or both.
#' @param y \code{"log10_PO"} or \code{"qvalue"} (drawn as -log10(q); needs
#'   the report of tarnwick-report).
#' @param against \code{"fst"} or \code{"alpha"}.
#' @param q the target false discovery rate: loci with a q-value at or below
#'   it are drawn in colour, with a dashed line at the lowest such evidence.
#' @return \code{x}, invisibly.
#' @details Loci at prob 1 or 0 (log10_PO written as 1000 or -1000) and at q
#'   0 are drawn as triangles at the edge of the scale.
#' @examples
#' \dontrun{
#' plot_tarnwick(read_tarnwick("results/snps"))
#' }
#' @export
plot_tarnwick <- function(x, which = c("loci", "trace"), y = c("log10_PO", "qvalue"),
                          against = c("fst", "alpha"), q = 0.05) {
  if (is.character(x)) x <- read_tarnwick(x)
  which <- match.arg(which, several.ok = TRUE)
  y <- match.arg(y)
  against <- match.arg(against)
  panels <- ("loci" %in% which) + 2L * ("trace" %in% which)
  old <- par(mfrow = c(1L, panels))
  on.exit(par(old))
  if ("loci" %in% which) plot_loci(x, y, against, q)
  if ("trace" %in% which) plot_trace(x)
  invisible(x)
}

# The report carries q-values and the calls; without it the per-locus
# results alone give the locus plot of log10(PO).
locus_plot_table <- function(x, y) {
  if (!is.null(x$report)) return(x$report)
  if (y == "qvalue") stop("plot_tarnwick: q-values need the report of tarnwick-report (PREFIX_report.tsv)",
                          call. = FALSE)
  if (is.null(x$loci)) stop("plot_tarnwick: no per-locus results to plot", call. = FALSE)
  x$loci
}

# Values beyond the scale (log10(PO) of prob 0 or 1, -log10 of q 0) are set
# at its edge and flagged.
clamp_to_scale <- function(values, sentinel) {
  beyond <- !is.finite(values) | abs(values) >= sentinel
  inner <- values[!beyond]
  top <- if (length(inner) > 0L) max(abs(inner)) + 0.5 else 1
  values[beyond] <- sign(values[beyond]) * top
  list(values = values, beyond = beyond)
}

plot_loci <- function(x, y, against, q) {
  table <- locus_plot_table(x, y)
  evidence <- if (y == "qvalue") -log10(table$qvalue) else table$log10_PO
  label <- if (y == "qvalue") "-log10(q-value)" else "log10(PO)"
  shown <- clamp_to_scale(evidence, if (y == "qvalue") Inf else 1000)
  outlier <- if (!is.null(table$qvalue)) table$qvalue <= q else rep(FALSE, nrow(table))
  colour <- ifelse(outlier, ifelse(table$alpha > 0, "firebrick", "royalblue"), rgb(0, 0, 0, 0.5))
  plot(table[[against]], shown$values, col = colour, pch = ifelse(shown$beyond, 17, 16),
       xlab = if (against == "fst") "Fst" else "alpha", ylab = label,
       main = sprintf("Loci (q <= %g in colour)", q))
  if (any(outlier)) abline(h = min(shown$values[outlier]), lty = 2)
}

plot_trace <- function(x) {
  trace <- x$trace
  if (is.null(trace)) stop("plot_tarnwick: no trace (PREFIX.sel) to plot", call. = FALSE)
  plot(trace$iteration, trace$logL, type = "l", xlab = "iteration", ylab = "logL", main = "Trace: logL")
  fst <- grep("^Fst[0-9]+$", names(trace))
  matplot(trace$iteration, as.matrix(trace[fst]), type = "l", lty = 1, col = seq_along(fst), xlab = "iteration",
          ylab = "Fst", main = "Trace: population Fst")
  if (length(fst) <= 8L)
    legend("topright", legend = names(trace)[fst], col = seq_along(fst), lty = 1, bty = "n", cex = 0.7)
}
