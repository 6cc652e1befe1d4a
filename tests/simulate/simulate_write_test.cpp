// The files tarnwick-simulate writes are read back by tarnwick's own
// readers with the right sizes and values, the same seed gives the same
// bytes, and failed writes are reported and leave nothing behind.
#include "simulate/simulate_write.hpp"

#include <gtest/gtest.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/chain_state.hpp"
#include "io/genotype_reader.hpp"
#include "io/matrix_reader.hpp"
#include "driver/command_line.hpp"
#include "random/mtrand.hpp"
#include "simulate/simulate.hpp"
#include "simulate/simulate_options.hpp"
#include "simulate_helpers.hpp"

namespace tarnwick {
namespace {

using testing_simulate::read_file;
using testing_simulate::RunResult;
using testing_simulate::run_simulate;
using testing_simulate::ScratchDir;

// Googletest builds a new fixture object for every test, so each test starts with a scratch folder
// of its own and leaves no files for the next one to find. The last two tests depend on this,
// because they compare the whole folder listing.
class SimulateFiles : public ::testing::Test {
protected:
    // randgen is one generator shared by the test and simulate_data, so a fixed seed makes the
    // starting state the same whichever tests ran before.
    void SetUp() override { randgen.seed(12345UL); }
    ScratchDir dir;
};

// The data set that a command line writes: parsed and simulated again with
// the same seed, as the program does.
SimulatedData simulate_as_program(const std::vector<std::string>& args) {
    // The first entry stands for the program name, as in a real argv. The other pointers point
    // into the strings of args, which must stay alive and unchanged until parsing is done.
    std::vector<const char*> argv{"tarnwick-simulate"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    SimulationSettings s;
    std::ostringstream err;
    // The ASSERT macros need a function returning void. With EXPECT, a refused command line is
    // reported here and the simulation still runs with whatever s then holds.
    EXPECT_EQ(parse_simulate_options(static_cast<int>(argv.size()), argv.data(), s, err), ParseOutcome::run)
        << err.str();
    // Nothing may draw from randgen between this line and simulate_data. One extra draw would
    // shift all later ones, and the data set would no longer match the files written by the run.
    randgen.seed(s.seed);
    return simulate_data(s);
}

// Opens a stream of its own, so a test that goes on to read the same file still starts at its
// first byte.
float detect_kind(const std::string& file) {
    std::ifstream in(file);
    return detect_data_kind(in);
}

// Rows of the truth table after its header, checked against the data set.
void expect_truth_table(const std::string& file, const SimulatedData& d) {
    // A failed ASSERT in here ends only this helper, not the test that called it. It is therefore
    // called last for each data set, after the other checks.
    std::ifstream in(file);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, "locus\tselected\talpha\tfst");
    for (int i = 0; i < d.loci; ++i) {
        ASSERT_TRUE(std::getline(in, line)) << "row of locus " << i + 1;
        std::istringstream row(line);
        int locus = 0, selected = -1;
        double alpha = 0.0, fst = 0.0;
        ASSERT_TRUE(row >> locus >> selected >> alpha >> fst) << line;
        EXPECT_EQ(locus, i + 1);
        EXPECT_EQ(selected, d.selected[i]);
        // The tolerance is half a unit in the sixth decimal, so a value rounded to six decimals
        // passes: 0.1234564 written as 0.123456 is off by 4e-7.
        EXPECT_NEAR(alpha, d.alpha[i], 5e-7);
        EXPECT_NEAR(fst, d.locus_fst[i], 5e-7);
    }
    // With the loop above, this fixes the table at one header and exactly one row per locus.
    EXPECT_FALSE(std::getline(in, line)) << "extra line: " << line;
}

TEST_F(SimulateFiles, GenotypeFilesReadBackWithTheirCounts) {
    // Pairs the word given to --kind with the kind that the reading side must recognise from the
    // file alone.
    struct Case {
        const char* kind;
        DataKind data_kind;
    };
    for (const Case c : {Case{"codominant", DataKind::codominant}, Case{"dominant", DataKind::dominant}}) {
        SCOPED_TRACE(c.kind);
        const std::string prefix = dir / c.kind;
        // The three Fst values and three sample sizes stand for three populations, which s.J
        // confirms below. The unequal sizes show up a mix-up of populations, and 1 tries a very
        // small sample. The seed is given explicitly so that simulate_as_program can repeat the
        // same draws from args.
        std::vector<std::string> args{"--kind", c.kind, "-o", prefix, "--loci", "37", "--fst", "0.1,0.2,0.3",
                                      "--sample-size", "12,30,1", "--selected", "0.2", "--seed", "99"};
        if (std::string(c.kind) == "codominant") args.insert(args.end(), {"--alleles", "4"});
        const RunResult r = run_simulate(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        const SimulatedData d = simulate_as_program(args);

        // Two steps: the detected code of the file is turned into a DataKind, which must be the
        // one the file was written for.
        EXPECT_EQ(data_kind_of(detect_kind(prefix + ".txt"), false), c.data_kind);
        ChainState s;
        s.kind = c.data_kind;
        std::ifstream in(prefix + ".txt");
        // These checks are fatal because the loops below index s.pop and its loci, which can only
        // be trusted to have the right sizes after a read that returned 0.
        ASSERT_EQ(read_input(s, in, prefix + "_Verif.txt"), 0);
        ASSERT_EQ(s.I, 37);
        ASSERT_EQ(s.J, 3);
        for (int j = 0; j < 3; ++j) {
            for (int i = 0; i < 37; ++i) {
                const locus_data& r = s.pop[j].locus[i];
                if (c.data_kind == DataKind::codominant) {
                    // The same sample_size means different things by kind: for population 2, the
                    // value 30 is 30 gene copies in codominant data but 30 individuals in dominant
                    // data.
                    EXPECT_EQ(r.nb_genes, d.sample_size[j]);
                    EXPECT_EQ(r.nb_alleles, 4);
                    // Compares the whole vectors, so a wrong order of alleles fails as well as a
                    // wrong count.
                    EXPECT_EQ(r.data_allele_count, d.allele_count[j][i]);
                } else {
                    EXPECT_EQ(r.nb_ind, d.sample_size[j]);
                    EXPECT_EQ(r.nb_band, d.nb_band[j][i]);
                }
            }
        }
        expect_truth_table(prefix + "_truth.tsv", d);
    }
}

// The pooled-reads file line by line against the data set, and the true pool
// counts read back by the genotype reader as codominant counts.
TEST_F(SimulateFiles, PoolFilesHoldTheReadsAndTheTruePoolCounts) {
    const std::string prefix = dir / "pool";
    // The pool sizes take the place of the sample sizes and end up in d.sample_size. They count
    // individuals, so 50, 1 and 12 stand for 100, 2 and 24 gene copies.
    const std::vector<std::string> args{"--kind", "pool", "-o", prefix, "--loci", "23", "--fst", "0.1,0.2,0.3",
                                        "--pool-size", "50,1,12", "--coverage", "8", "--selected", "0.2",
                                        "--seed", "5"};
    const RunResult r = run_simulate(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const SimulatedData d = simulate_as_program(args);

    // The whole text is rebuilt and compared as one string, so blank lines, spaces and the order
    // of the columns are checked too. Depth comes before reads: locus 3 with 4 reads out of a
    // depth of 9 is the line "3 9 4".
    std::ostringstream expected;
    expected << "[loci]=23\n\n[populations]=3\n[pools]=50 1 12\n";
    for (int j = 0; j < 3; ++j) {
        expected << "\n[pop]=" << j + 1 << "\n";
        for (int i = 0; i < 23; ++i) expected << i + 1 << " " << d.depth[j][i] << " " << d.reads[j][i] << "\n";
    }
    EXPECT_EQ(read_file(prefix + ".txt"), expected.str());

    const std::string counts = prefix + "_pool_counts.txt";
    EXPECT_EQ(data_kind_of(detect_kind(counts), false), DataKind::codominant);
    ChainState s;
    s.kind = DataKind::codominant;
    std::ifstream in(counts);
    ASSERT_EQ(read_input(s, in, prefix + "_Verif.txt"), 0);
    ASSERT_EQ(s.I, 23);
    ASSERT_EQ(s.J, 3);
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 23; ++i) {
            const locus_data& rec = s.pop[j].locus[i];
            // The counts file holds gene copies, two for each individual of the pool, while the
            // [pools] line of the reads file holds individuals.
            EXPECT_EQ(rec.nb_genes, 2 * d.sample_size[j]);
            EXPECT_EQ(rec.nb_alleles, 2);
            EXPECT_EQ(rec.data_allele_count, d.allele_count[j][i]);
        }
    }
    expect_truth_table(prefix + "_truth.tsv", d);
}

TEST_F(SimulateFiles, MatrixFilesReadBackAndKeepTheThreshold) {
    for (const char* kind : {"snp", "intensity"}) {
        SCOPED_TRACE(kind);
        const bool snp = std::string(kind) == "snp";
        const std::string prefix = dir / kind;
        const std::vector<std::string> args{"--kind", kind, "-o", prefix, "--loci", "60", "--populations", "3",
                                            "--sample-size", "5,9,2", "--fis", "0.2", "--missing", "0.1",
                                            "--selected", "0.1", "--seed", "4"};
        const RunResult r = run_simulate(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const SimulatedData d = simulate_as_program(args);

        // Both kinds are written as the same sort of matrix, so detection cannot tell them apart.
        // That is why s.kind is set from the loop variable before reading.
        EXPECT_EQ(detect_kind(prefix + ".txt"), file_kind_matrix);
        ChainState s;
        s.kind = snp ? DataKind::snp : DataKind::band_intensity;
        ASSERT_EQ(read_input_intensity(s, prefix + ".txt", prefix + "_Verif.txt"), 0);
        ASSERT_EQ(s.I, 60);
        ASSERT_EQ(s.J, 3);
        int absent = 0, present = 0, missing = 0;
        for (int j = 0; j < 3; ++j) {
            for (int i = 0; i < 60; ++i) {
                const locus_data& rec = s.pop[j].locus[i];
                // Missing individuals keep their place in the matrix, so the count is the full
                // sample size and n means the same individual in rec and in d.
                ASSERT_EQ(rec.nb_ind, d.sample_size[j]);
                for (int n = 0; n < rec.nb_ind; ++n) {
                    const float x = rec.intensity[n];
                    const int genotype = d.genotype[j][n][i];
                    if (genotype < 0) {
                        // Only the sign is checked, since the missing mark is recognised by being
                        // negative.
                        EXPECT_LT(x, 0.0f);
                        ++missing;
                    } else if (snp) {
                        // The codes 0, 1 and 2 are exact in a float, and SNP values are expected
                        // back without any scaling, so equality is right here.
                        EXPECT_EQ(x, static_cast<float>(genotype));
                    } else {
                        // The reader's absence test after its division by the
                        // locus maximum gives back the simulated genotype.
                        EXPECT_EQ(x <= s.abscence_pc, genotype == 0)
                            << "population " << j + 1 << ", individual " << n + 1 << ", locus " << i + 1
                            << ": " << x;
                        // Multiplying by the locus maximum undoes the reader's division. The
                        // relative part allows for float precision, for example 0.002 on a value
                        // of 200; the 1e-9 is what remains when the value is 0.
                        EXPECT_NEAR(x * s.max_intenstiy[i], d.value[j][n][i], 1e-5 * d.value[j][n][i] + 1e-9);
                        (genotype == 0 ? absent : present) += 1;
                    }
                }
            }
        }
        // Guards against a test that passes without reaching its branches. With 16 individuals, 60
        // loci and a missing rate of 0.1, about 96 of the 960 cells should be missing.
        EXPECT_GT(missing, 0);
        if (!snp) {
            EXPECT_GT(absent, 0);
            EXPECT_GT(present, 0);
        }
        expect_truth_table(prefix + "_truth.tsv", d);
    }
}

TEST_F(SimulateFiles, SameSeedGivesIdenticalBytesAndAnotherSeedOthers) {
    for (const char* kind : {"codominant", "dominant", "snp", "intensity", "pool"}) {
        SCOPED_TRACE(kind);
        auto run = [&](const std::string& name, const char* seed) {
            const RunResult r = run_simulate({"-k", kind, "-o", dir / name, "--loci", "40", "--selected", "0.25",
                                              "--seed", seed});
            EXPECT_EQ(r.status, 0) << r.err;
        };
        const std::string a = std::string(kind) + "_a", b = std::string(kind) + "_b", c = std::string(kind) + "_c";
        run(a, "2024");
        randgen.seed(1UL);  // the program seeds the generator itself
        run(b, "2024");
        run(c, "2025");
        const std::string data = read_file(dir / (a + ".txt"));
        // read_file gives an empty string for a file that was not written, so without this check
        // two absent files would count as identical.
        ASSERT_FALSE(data.empty());
        EXPECT_EQ(data, read_file(dir / (b + ".txt")));
        EXPECT_EQ(read_file(dir / (a + "_truth.tsv")), read_file(dir / (b + "_truth.tsv")));
        // For a kind that writes no pool counts both sides are empty and the comparison holds
        // trivially; it has force for the pool kind.
        EXPECT_EQ(read_file(dir / (a + "_pool_counts.txt")), read_file(dir / (b + "_pool_counts.txt")));
        EXPECT_NE(data, read_file(dir / (c + ".txt")));
    }
}

// The frequency table holds the frequencies the observations were drawn
// from, exactly, and asking for it changes no byte of the other files.
TEST_F(SimulateFiles, FrequencyTableHoldsTheDrawnFrequenciesAndChangesNothingElse) {
    for (const char* kind : {"dominant", "snp", "intensity", "pool"}) {
        SCOPED_TRACE(kind);
        const std::string plain = dir / (std::string(kind) + "_plain");
        const std::string with = dir / (std::string(kind) + "_with");
        // Rare ancestral frequencies at a high Fst give population frequencies
        // far below 1e-6, which the table must not round away.
        const char* size_option = std::string(kind) == "pool" ? "--pool-size" : "--sample-size";
        std::vector<std::string> args{"--kind", kind, "--loci", "30", "--fst", "0.05,0.3", size_option, "6",
                                      "--ancestral", "0.0003:0.005,0.05:0.5", "--seed", "17"};
        // The two runs share all options, the seed included, and differ only in the prefix and the
        // added flag. Any difference between their files therefore comes from the flag.
        std::vector<std::string> plain_args = args, with_args = args;
        plain_args.insert(plain_args.end(), {"-o", plain});
        with_args.insert(with_args.end(), {"-o", with, "--frequencies"});
        ASSERT_EQ(run_simulate(plain_args).status, 0);
        const RunResult r = run_simulate(with_args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_file(plain + ".txt"), read_file(with + ".txt"));
        EXPECT_EQ(read_file(plain + "_truth.tsv"), read_file(with + "_truth.tsv"));
        EXPECT_TRUE(read_file(plain + "_frequencies.tsv").empty()) << "written without being asked for";

        const SimulatedData d = simulate_as_program(with_args);
        std::ifstream in(with + "_frequencies.tsv");
        std::string line;
        ASSERT_TRUE(std::getline(in, line));
        EXPECT_EQ(line, "locus\tancestral\tpop1\tpop2");
        double smallest = 1.0;
        for (int i = 0; i < d.loci; ++i) {
            ASSERT_TRUE(std::getline(in, line)) << "row of locus " << i + 1;
            std::istringstream row(line);
            int locus = 0;
            double ancestral = 0.0, p1 = 0.0, p2 = 0.0;
            ASSERT_TRUE(row >> locus >> ancestral >> p1 >> p2) << line;
            EXPECT_EQ(locus, i + 1);
            // Exact equality on doubles means the table must carry enough digits to restore each
            // value; 17 significant digits are enough for any double.
            EXPECT_EQ(ancestral, d.ancestral[i][0]);
            EXPECT_EQ(p1, d.pop_freq[0][i][0]);
            EXPECT_EQ(p2, d.pop_freq[1][i][0]);
            smallest = std::min({smallest, p1, p2});
        }
        EXPECT_FALSE(std::getline(in, line)) << "extra line: " << line;
        // Shows that this seed really produced the hard case: a value below 1e-6 printed with six
        // decimals would read back as 0 or 1e-6. The next line makes sure none was stored as 0.
        EXPECT_LT(smallest, 1e-6);
        EXPECT_GT(smallest, 0.0);
    }
}

// The VCF holds the matrix's genotypes, sample by sample in the matrix's
// order (ALT copies are the codes, ./. the missing ones), its map names
// every sample's population, and asking for them changes no other byte.
// The kinds that draw counts per population refuse it.
TEST_F(SimulateFiles, VcfHoldsTheMatrixGenotypesAndChangesNothingElse) {
    const std::vector<std::string> args{"--kind", "snp", "--loci", "7", "--sample-size", "3,2", "--missing", "0.2",
                                        "--seed", "5"};
    std::vector<std::string> plain_args = args, with_args = args;
    plain_args.insert(plain_args.end(), {"-o", dir / "plain"});
    with_args.insert(with_args.end(), {"-o", dir / "with", "--vcf"});
    ASSERT_EQ(run_simulate(plain_args).status, 0);
    const RunResult r = run_simulate(with_args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir / "plain.txt"), read_file(dir / "with.txt"));
    EXPECT_EQ(read_file(dir / "plain_truth.tsv"), read_file(dir / "with_truth.tsv"));
    EXPECT_TRUE(read_file(dir / "plain.vcf").empty()) << "written without being asked for";

    EXPECT_EQ(read_file(dir / "with_pops.txt"), "pop1_1\tpop1\npop1_2\tpop1\npop1_3\tpop1\npop2_1\tpop2\npop2_2\tpop2\n");
    // The matrix by individual line; the VCF by locus line.
    std::vector<std::vector<std::string>> codes;
    // Each line is one individual: two leading fields, dropped below, and then one code per locus.
    // So codes[n][i] is sample n at locus i, while the VCF has loci as lines and samples as
    // columns.
    std::istringstream matrix(read_file(dir / "with.txt"));
    for (std::string line; std::getline(matrix, line);) {
        std::istringstream f(line);
        std::vector<std::string> values;
        for (std::string v; f >> v;) values.push_back(v);
        codes.emplace_back(values.begin() + 2, values.end());
    }
    ASSERT_EQ(codes.size(), 5u);
    // Indexed by the genotype code, so code 2 gives "1/1". Negative codes must be sorted out
    // before the lookup.
    const char* const call_of[] = {"0/0", "0/1", "1/1"};
    std::istringstream vcf(read_file(dir / "with.vcf"));
    std::string line;
    std::vector<std::string> header;
    while (std::getline(vcf, line) && line.rfind("##", 0) == 0) header.push_back(line);
    EXPECT_EQ(header.front(), "##fileformat=VCFv4.2");
    EXPECT_NE(std::find(header.begin(), header.end(), "##contig=<ID=sim,length=7>"), header.end());
    // The loop above stops at the first line that does not begin with ##, and line still holds it:
    // the column header, with samples named by population and rank.
    EXPECT_EQ(line, "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tpop1_1\tpop1_2\tpop1_3\tpop2_1\tpop2_2");
    int missing = 0;
    for (int i = 0; i < 7; ++i) {
        ASSERT_TRUE(std::getline(vcf, line)) << "locus " << i + 1;
        // The locus number serves as both position and identifier, so locus 3 must begin with sim,
        // 3, 3.
        const std::string lead = "sim\t" + std::to_string(i + 1) + "\t" + std::to_string(i + 1) + "\tA\tG\t.\t.\t.\tGT";
        ASSERT_EQ(line.substr(0, lead.size()), lead);
        std::istringstream calls(line.substr(lead.size()));
        for (std::size_t n = 0; n < codes.size(); ++n) {
            std::string call;
            ASSERT_TRUE(calls >> call);
            const int code = std::stoi(codes[n][static_cast<std::size_t>(i)]);
            EXPECT_EQ(call, code < 0 ? "./." : call_of[code]) << "locus " << i + 1 << ", sample " << n + 1;
            missing += code < 0;
        }
    }
    EXPECT_FALSE(std::getline(vcf, line)) << "extra line: " << line;
    EXPECT_GT(missing, 0);

    // The whole message is compared, so a change in its wording or in the list of kinds that
    // accept --vcf must be made here too.
    for (const char* kind : {"codominant", "dominant", "intensity", "pool"}) {
        const RunResult refused = run_simulate({"--kind", kind, "-o", dir / "no", "--vcf"});
        EXPECT_EQ(refused.status, 1) << kind;
        EXPECT_EQ(refused.err, std::string("tarnwick-simulate: option --vcf is not used with --kind ") + kind +
                                   " (it applies to: snp)\n");
    }
}

TEST_F(SimulateFiles, AFailedWriteIsReportedAndLeavesNoFile) {
    // A full device: the error shows at the flush or the close.
    std::FILE* full = std::fopen("/dev/full", "w");
    // On Linux /dev/full opens normally and refuses the data only when it is written out. The nine
    // bytes below fit in the stdio buffer, so fputs itself gives no sign of trouble.
    ASSERT_NE(full, nullptr);
    std::fputs("[loci]=1\n", full);
    std::ostringstream err;
    EXPECT_FALSE(close_output(full, "/dev/full", err));
    EXPECT_EQ(err.str(), "tarnwick-simulate: cannot write '/dev/full': No space left on device\n");

    // A folder that does not exist.
    const RunResult missing = run_simulate({"-k", "dominant", "-o", dir / "no_such_folder/x"});
    // The message names the main data file, so that is the output whose failure is reported first.
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "tarnwick-simulate: cannot write '" + dir / "no_such_folder/x.txt" +
                               "': No such file or directory\n");

    // A folder without write permission (meaningless for root, who may write anyway).
    if (geteuid() != 0) {
        // Mode 0555 lets the folder be entered and listed but not written to, so creating a file
        // in it fails.
        const std::string locked = dir / "locked";
        ASSERT_EQ(mkdir(locked.c_str(), 0555), 0);
        const RunResult denied = run_simulate({"-k", "dominant", "-o", locked + "/x"});
        EXPECT_EQ(denied.status, 1);
        EXPECT_EQ(denied.err, "tarnwick-simulate: cannot write '" + locked + "/x.txt': Permission denied\n");
        std::remove(locked.c_str());
    }
    // Googletest evaluates the streamed message only when the check fails, so front() is not
    // called on an empty list.
    EXPECT_TRUE(dir.files().empty()) << dir.files().front();
}

TEST_F(SimulateFiles, AnExistingFileIsReplacedWholeAndNoTemporaryFileStays) {
    const std::string prefix = dir / "again";
    {
        // The inner block closes the old file before the program runs, so all its bytes are on
        // disk by then.
        std::ofstream old(prefix + ".txt");
        // Far longer than a data set of three loci, and made of a letter that the codominant
        // format does not use. Writing over the file without shortening it would leave some x
        // behind.
        old << std::string(100000, 'x');
    }
    const RunResult r = run_simulate({"-k", "codominant", "-o", prefix, "--loci", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(prefix + ".txt").find('x'), std::string::npos);
    // The full listing is compared, so a temporary file left under any name would show as an extra
    // entry.
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"again.txt", "again_truth.tsv"}));
}

}  // namespace
}  // namespace tarnwick
