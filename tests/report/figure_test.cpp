// The report's figure: well-formed XML with nothing outside the file, one
// point per locus in each of the two locus panels (one per pixel for the
// loci that are no outliers on a large genome), outliers drawn apart, the
// FDR line where the least-supported outlier is, long traces thinned
// without losing their excursions, and many populations drawn as a band.
// Whether labels overlap is checked on the rendered page, by
// check_figure_layout.sh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "report/report_figure.hpp"
#include "report/svg.hpp"
#include "report_test_support.hpp"

namespace tarnwick {
namespace {

using namespace testing_report;

TEST(Svg, TextAndNumbers) {
    EXPECT_EQ(xml_escape("a&b <c> \"d\" 'e'"), "a&amp;b &lt;c&gt; &quot;d&quot; &apos;e&apos;");
    EXPECT_EQ(xml_escape(std::string("x\x01y", 3)), "x y");
    EXPECT_EQ(svg_number(12.5), "12.5");
    EXPECT_EQ(svg_number(3.0), "3");
    EXPECT_EQ(svg_number(-0.001), "0");
    EXPECT_EQ(svg_number(2.345678), "2.35");
}

TEST(Svg, NiceTicks) {
    struct Case {
        double lo, hi;
        int target;
        std::vector<double> ticks;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        // every label of an axis with the same number of decimals
        {0, 1, 5, {0, 0.2, 0.4, 0.6, 0.8, 1}, {"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}},
        {-2.3, 4.1, 5, {-2, 0, 2, 4}, {"-2", "0", "2", "4"}},
        {50010, 99990, 4, {60000, 80000}, {"60000", "80000"}},
        {0.031, 0.094, 4, {0.04, 0.06, 0.08}, {"0.04", "0.06", "0.08"}},
        {-0.3, 0.3, 3, {-0.2, 0, 0.2}, {"-0.2", "0.0", "0.2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lo) + " to " + std::to_string(c.hi));
        const std::vector<double> t = nice_ticks(c.lo, c.hi, c.target);
        ASSERT_EQ(t.size(), c.ticks.size());
        const double step = nice_step(c.lo, c.hi, c.target);
        for (std::size_t i = 0; i < t.size(); ++i) {
            EXPECT_NEAR(t[i], c.ticks[i], 1e-12);
            EXPECT_EQ(tick_label(t[i], step), c.labels[i]);
        }
    }
    double lo = 0.031, hi = 0.094;
    nice_range(lo, hi, 4);
    EXPECT_NEAR(lo, 0.02, 1e-12);
    EXPECT_NEAR(hi, 0.1, 1e-12);
}

// The checks above rest on the XML reader; it must refuse what a viewer
// would refuse.
TEST(Svg, TheTestXmlReaderRefusesMalformedDocuments) {
    const char* const bad[] = {
        "<svg><g></svg>",                  // wrong closing tag
        "<svg><text>a & b</text></svg>",   // bare ampersand
        "<svg><text>a < b</text></svg>",   // bare less-than
        "<svg x=1/>",                      // unquoted value
        "<svg x=\"1\" x=\"2\"/>",          // attribute twice
        "<svg/><svg/>",                    // two roots
        "<svg><g>",                        // not closed
    };
    for (const char* text : bad) {
        XmlElement root;
        std::string error;
        XmlReader reader(text);
        EXPECT_FALSE(reader.parse(root, error)) << text;
    }
    XmlElement root;
    std::string error;
    XmlReader reader("<?xml version=\"1.0\"?>\n<svg a='1'><!-- c --><text>x &amp; y</text></svg>\n");
    ASSERT_TRUE(reader.parse(root, error)) << error;
    EXPECT_EQ(root.children.at(0).text, "x & y");
}

LocusResult row(int locus, double prob, double log10_po, double alpha, double fst) {
    LocusResult r;
    r.locus = locus;
    r.prob = prob;
    r.log10_po = log10_po;
    r.alpha = alpha;
    r.fst = fst;
    return r;
}

Trace small_trace(std::size_t n, int populations) {
    Trace t;
    t.names.push_back("logL");
    for (int j = 1; j <= populations; ++j) t.names.push_back("Fst" + std::to_string(j));
    t.populations = populations;
    t.columns.assign(t.names.size(), {});
    for (std::size_t s = 0; s < n; ++s) {
        t.iterations.push_back(static_cast<long long>(100 + 10 * s));
        t.columns[0].push_back(-50.0 + std::sin(static_cast<double>(s)));
        for (int j = 1; j <= populations; ++j) t.columns[static_cast<std::size_t>(j)].push_back(0.1 * j);
    }
    return t;
}

XmlElement parse_figure(const std::string& svg) {
    XmlElement root;
    std::string error;
    XmlReader reader(svg);
    EXPECT_TRUE(reader.parse(root, error)) << error;
    return root;
}

// Circles in the groups whose id starts with `prefix`.
std::vector<const XmlElement*> points(const XmlElement& root, const std::string& prefix) {
    std::vector<const XmlElement*> found;
    for (const XmlElement* g : root.all("g")) {
        if (g->attr("id").rfind(prefix, 0) != 0) continue;
        for (const XmlElement& c : g->children) {
            if (c.name == "circle") found.push_back(&c);
        }
    }
    return found;
}

const XmlElement* group(const XmlElement& root, const std::string& id) {
    for (const XmlElement* g : root.all("g")) {
        if (g->attr("id") == id) return g;
    }
    return nullptr;
}

// Nothing that runs or loads: no script, no link, no embedded document,
// no style sheet that could import one.
void expect_self_contained(const XmlElement& e) {
    for (const char* tag : {"script", "image", "use", "foreignObject", "style", "a"}) EXPECT_NE(e.name, tag);
    for (const auto& [key, value] : e.attributes) {
        EXPECT_EQ(key.find("href"), std::string::npos) << key;
        EXPECT_EQ(value.find("url("), std::string::npos) << value;
        EXPECT_NE(key.rfind("on", 0), 0u) << key;  // event handlers
    }
    for (const XmlElement& c : e.children) expect_self_contained(c);
}

TEST(Figure, OnePointPerLocusAndOutliersApart) {
    // Locus numbers with gaps; names that need escaping.
    const std::vector<LocusResult> rows = {
        row(1, 0.05, -1.2788, -0.01, 0.10), row(2, 1.0, 1000, 2.3, 0.55),  row(4, 0.97, 1.5097, -1.6, 0.03),
        row(5, 0.0, -1000, 0.0, 0.11),      row(8, 0.9, 0.95424, 1.1, 0.3), row(9, 0.2, -0.60206, 0.1, 0.12)};
    // sorted 1, 0.97, 0.9, 0.2, 0.05, 0: q = 0, 0.015, 0.0433, 0.2325, 0.376, 0.48
    const std::vector<LocusCall> calls = call_outliers(rows, 0.05);
    ScratchDir dir;
    write_file(dir / "t.tsv",
               "locus\tchrom\tpos\tmarker\n1\tchr<1>\t10\tm&1\n2\tchr<1>\t20\tm\"2\"\n4\tchr2\t5\tm4\n"
               "5\tchr2\t15\tm5\n8\tchr2\t25\tm8\n9\tchr3\t1\tm9\n");
    LocusTable table;
    std::string error;
    ASSERT_TRUE(read_locus_table(dir / "t.tsv", table, error)) << error;
    const GenomeLayout layout = genome_layout(rows, &table);
    const Trace trace = small_trace(50, 3);
    const std::string svg = report_figure(FigureData{rows, calls, layout, &trace, &table, 0.05});

    const XmlElement root = parse_figure(svg);
    ASSERT_EQ(root.name, "svg");
    EXPECT_EQ(root.attr("xmlns"), "http://www.w3.org/2000/svg");
    expect_self_contained(root);
    for (const char* panel : {"loci-fst", "loci-genome"}) {
        SCOPED_TRACE(panel);
        EXPECT_EQ(points(root, panel).size(), rows.size());
        EXPECT_EQ(points(root, std::string(panel) + "-diversifying").size(), 2u);  // loci 2 and 8
        EXPECT_EQ(points(root, std::string(panel) + "-balancing").size(), 1u);     // locus 4
        for (const XmlElement* c : points(root, panel)) {
            const double x = std::stod(c->attr("cx")), y = std::stod(c->attr("cy"));
            EXPECT_TRUE(x > 0 && x < 900 && y > 0 && y < 700) << x << ", " << y;
        }
    }
    // Outliers carry their names, unescaped by the reader.
    bool named = false;
    for (const XmlElement* c : points(root, "loci-fst-diversifying")) {
        for (const XmlElement& t : c->children) named = named || t.text.find("m\"2\"") != std::string::npos;
    }
    EXPECT_TRUE(named);
    std::string all_text;
    for (const XmlElement* t : root.all("text")) all_text += t->text + "|";
    EXPECT_NE(all_text.find("|chr<1>|"), std::string::npos) << all_text;
    EXPECT_NE(all_text.find("prob 1|"), std::string::npos);
    EXPECT_NE(all_text.find("prob 0|"), std::string::npos);

    // The FDR line runs through the least-supported outlier, locus 8, and
    // the prob 1 locus sits above it.
    const XmlElement* line = group(root, "fdr-line-fst");
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(line->children.size(), 1u);
    const double line_y = std::stod(line->children[0].attr("y1"));
    std::vector<double> div_y;
    for (const XmlElement* c : points(root, "loci-fst-diversifying")) div_y.push_back(std::stod(c->attr("cy")));
    std::sort(div_y.begin(), div_y.end());
    EXPECT_NEAR(div_y.back(), line_y, 0.01);
    EXPECT_LT(div_y.front(), line_y);
    for (const XmlElement* c : points(root, "loci-fst-other")) EXPECT_GT(std::stod(c->attr("cy")), line_y);
}

TEST(Figure, WithoutOutliersOrExtremeLociThereIsNoLineAndNoStrip) {
    const std::vector<LocusResult> rows = {row(1, 0.3, -0.36798, 0.2, 0.2), row(2, 0.2, -0.60206, -0.1, 0.1)};
    const std::vector<LocusCall> calls = call_outliers(rows, 0.05);
    const GenomeLayout layout = genome_layout(rows, nullptr);
    const Trace trace = small_trace(1, 1);
    const XmlElement root = parse_figure(report_figure(FigureData{rows, calls, layout, &trace, nullptr, 0.05}));
    EXPECT_EQ(points(root, "loci-genome").size(), 2u);
    EXPECT_EQ(points(root, "loci-fst-other").size(), 2u);
    EXPECT_EQ(group(root, "fdr-line-fst"), nullptr);
    std::string all_text;
    for (const XmlElement* t : root.all("text")) all_text += t->text + "|";
    EXPECT_EQ(all_text.find("prob 1"), std::string::npos);
    EXPECT_NE(all_text.find("no locus at FDR 0.05"), std::string::npos);
}

// 10000 samples are drawn with at most 2000 points per line, and a single
// spike in logL still shows.
TEST(Figure, LongTracesAreThinnedButKeepTheirExtremes) {
    Trace trace = small_trace(10000, 2);
    trace.columns[0][6789] = 0.0;  // 50 above a series that stays within 1 of -50
    const std::vector<LocusResult> rows = {row(1, 0.5, 0, 0, 0.1)};
    const std::vector<LocusCall> calls = call_outliers(rows, 0.05);
    const GenomeLayout layout = genome_layout(rows, nullptr);
    const XmlElement root = parse_figure(report_figure(FigureData{rows, calls, layout, &trace, nullptr, 0.05}));
    const std::vector<const XmlElement*> lines = root.all("polyline");
    ASSERT_EQ(lines.size(), 3u);  // logL, Fst1, Fst2
    std::vector<double> ys;
    std::istringstream pts(lines[0]->attr("points"));
    for (std::string xy; pts >> xy;) ys.push_back(std::stod(xy.substr(xy.find(',') + 1)));
    EXPECT_LE(ys.size(), 2000u);
    EXPECT_GE(ys.size(), 1000u);
    std::sort(ys.begin(), ys.end());
    EXPECT_GT(ys[1] - ys[0], 50.0) << "the spike is lost";
}

// Forty populations: the band of all of them, its median, and the traces
// of the populations with the highest and the lowest mean Fst, named in the
// legend; not forty lines.
TEST(Figure, ManyPopulationsAsABandWithTheExtremesNamed) {
    Trace trace = small_trace(300, 40);
    for (std::size_t k = 0; k < trace.samples(); ++k) {
        trace.columns[7][k] = 9.0;   // Fst7 highest (Fst j is 0.1 j otherwise)
        trace.columns[3][k] = 0.01;  // Fst3 lowest
    }
    const std::vector<LocusResult> rows = {row(1, 0.5, 0, 0, 0.1)};
    const std::vector<LocusCall> calls = call_outliers(rows, 0.05);
    const GenomeLayout layout = genome_layout(rows, nullptr);
    const XmlElement root = parse_figure(report_figure(FigureData{rows, calls, layout, &trace, nullptr, 0.05}));
    EXPECT_EQ(root.all("polyline").size(), 4u);  // logL, lowest, highest, median
    ASSERT_EQ(root.all("polygon").size(), 1u);
    std::string texts;
    for (const XmlElement* t : root.all("text")) texts += t->text + "|";
    for (const char* label : {"|Fst7 highest|", "|Fst3 lowest|", "|median|", "|all 40|"})
        EXPECT_NE(texts.find(label), std::string::npos) << label << " in " << texts;
    EXPECT_EQ(texts.find("|Fst1|"), std::string::npos);

    // Eight populations still get a line each.
    Trace eight = small_trace(300, 8);
    const XmlElement few = parse_figure(report_figure(FigureData{rows, calls, layout, &eight, nullptr, 0.05}));
    EXPECT_EQ(few.all("polyline").size(), 9u);
    EXPECT_TRUE(few.all("polygon").empty());
}

// 30 000 loci, most of them at a handful of places: the neutral ones take
// one point per pixel, every outlier keeps its own.
// The genome axis names every chromosome where the names fit, else every
// second, third, ... one, the first and the last always; its title is the
// name of the table's chromosome column.
TEST(Figure, GenomeAxisNamesTheChromosomesAndTheirColumn) {
    // Lengths in Mb of the human autosomes and X.
    const std::vector<int> human = {248, 242, 198, 190, 181, 171, 159, 145, 138, 134, 135, 133,
                                    114, 107, 102, 90,  83,  80,  59,  64,  47,  51,  156};
    struct Case {
        const char* what;
        std::string column;
        std::vector<std::string> names;
        std::vector<int> lengths;        // Mb
        std::vector<std::string> shown;  // the names on the axis
    };
    std::vector<std::string> human_names;
    for (int c = 1; c <= 22; ++c) human_names.push_back("chr" + std::to_string(c));
    human_names.push_back("chrX");
    const std::vector<Case> cases = {
        {"three scaffolds", "scaffold", {"sc1", "sc2", "sc3"}, {5, 5, 5}, {"sc1", "sc2", "sc3"}},
        {"ten equal chromosomes", "CHROM", {"chr1", "chr2", "chr3", "chr4", "chr5", "chr6", "chr7", "chr8", "chr9", "chr10"},
         std::vector<int>(10, 100), {"chr1", "chr3", "chr5", "chr7", "chr10"}},
        {"the human genome", "CHROM", human_names, human, {"chr1", "chr5", "chr9", "chr13", "chr17", "chrX"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string table_text = "locus\t" + c.column + "\tpos\n";
        std::vector<LocusResult> rows;
        for (std::size_t k = 0; k < c.names.size(); ++k) {
            for (int at : {1, c.lengths[k] * 1000000}) {
                const int locus = static_cast<int>(rows.size()) + 1;
                rows.push_back(row(locus, 0.1, -0.95424, 0.0, 0.1));
                table_text += std::to_string(locus) + "\t" + c.names[k] + "\t" + std::to_string(at) + "\n";
            }
        }
        ScratchDir dir;
        write_file(dir / "t.tsv", table_text);
        LocusTable table;
        std::string error;
        ASSERT_TRUE(read_locus_table(dir / "t.tsv", table, error)) << error;
        const GenomeLayout layout = genome_layout(rows, &table);
        const std::vector<LocusCall> calls = call_outliers(rows, 0.05);
        const XmlElement root = parse_figure(report_figure(FigureData{rows, calls, layout, nullptr, &table, 0.05}));
        std::vector<std::string> shown;
        bool titled = false;
        for (const XmlElement* text : root.all("text")) {
            if (std::find(c.names.begin(), c.names.end(), text->text) != c.names.end()) shown.push_back(text->text);
            titled = titled || text->text == c.column;
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_TRUE(titled);
    }
}

TEST(Figure, LargeGenomeDrawsOnePointPerPixelAndEveryOutlier) {
    std::vector<LocusResult> rows;
    for (int i = 1; i <= 30000; ++i) {
        const bool outlier = i % 1000 == 0;
        rows.push_back(outlier ? row(i, 1.0, 1000, 2.0, 0.3 + 1e-6 * i)
                               : row(i, 0.05, -1.2788, 0.0, 0.1 + 0.01 * (i % 3)));
    }
    const std::vector<LocusCall> calls = call_outliers(rows, 0.05);
    const GenomeLayout layout = genome_layout(rows, nullptr);
    const Trace trace = small_trace(50, 2);
    const XmlElement root = parse_figure(report_figure(FigureData{rows, calls, layout, &trace, nullptr, 0.05}));
    EXPECT_EQ(points(root, "loci-fst-diversifying").size(), 30u);
    EXPECT_EQ(points(root, "loci-genome-diversifying").size(), 30u);
    EXPECT_EQ(points(root, "loci-fst-other").size(), 3u);  // three Fst values at one log10(PO)
    // Along the genome the neutral loci cover the width of the panel once.
    const std::size_t genome_other = points(root, "loci-genome-other").size();
    EXPECT_GT(genome_other, 300u);
    EXPECT_LT(genome_other, 500u);
}

}  // namespace
}  // namespace tarnwick
