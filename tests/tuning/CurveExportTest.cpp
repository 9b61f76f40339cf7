/*
 * Checks the two text forms of a response curve, Touchstone and CSV, both made from a
 * ResponseTrace whose vectors run in parallel, one entry per frequency. Numbers must read back as
 * the same doubles, so the tests compare them exactly. The forms differ at a point without a
 * reflection: Touchstone leaves the point out, CSV keeps its row with empty fields.
 */
#include "tuning/CurveExport.h"

#include "touchstone/TouchstoneReader.h"

#include <charconv>
#include <cmath>
#include <gtest/gtest.h>

namespace zemra {
namespace {

ResponseTrace Sample() {
    ResponseTrace trace;
    trace.Frequencies = {1e8, 2.5e8, 9e8};
    // The NaN in the middle is the gap; the loop below carries it into the return loss, while S21
    // keeps a number there.
    trace.Reflection = {{0.1, -0.2}, {NAN, NAN}, {-0.3333333333333333, 0.125}};
    for (const TComplex g : trace.Reflection)
        trace.ReturnLossDb.push_back(-10 * std::log10(std::norm(g)));
    trace.S21Db = {-0.5, -1.25, -3};
    return trace;
}

// Frequencies of every kind of digits come out in one form, each read back exactly: round ones
// would otherwise be written "1e+09" beside "2450000001".
TEST(CurveExport, FrequenciesAreWrittenInOneForm) {
    ResponseTrace trace;
    // The values are deliberately unsorted, and one has a fraction of a hertz; the order must
    // survive too.
    trace.Frequencies = {1e9, 2450000001, 2.45e9, 10e6, 6e9 - 0.5};
    for (std::size_t k = 0; k < trace.Frequencies.size(); ++k) {
        trace.Reflection.push_back({0.25, 0});
        trace.ReturnLossDb.push_back(12);
        trace.S21Db.push_back(-1);
    }
    for (const std::string& text : {CurvesAsTouchstone(trace, {}), CurvesAsCsv(trace)}) {
        std::vector<double> back;
        // The scan starts after the first line break, so line one, a heading in both forms, is
        // never looked at; later headings are known by their first character.
        std::size_t line = text.find('\n');
        while (line != std::string::npos && line + 1 < text.size()) {
            const std::size_t start = line + 1;
            line = text.find('\n', start);
            const std::string row = text.substr(start, line - start);
            if (row.empty() || row[0] == '!' || row[0] == '#' || row[0] == 'f')
                continue;
            const std::string first = row.substr(0, row.find_first_of(" ,"));
            // 10e6, for example, has to appear as 1e+07.
            EXPECT_NE(first.find("e+"), std::string::npos) << first;
            double value = 0;
            std::from_chars(first.data(), first.data() + first.size(), value);
            back.push_back(value);
        }
        EXPECT_EQ(back, trace.Frequencies) << text;
    }
}

TEST(CurveExport, TouchstoneReadsBackAsTheCurve) {
    const ResponseTrace trace = Sample();
    const std::string text = CurvesAsTouchstone(trace, "Port 1, Embed");
    EXPECT_EQ(text, "! Zemra PXI response curve\n! Port 1, Embed\n# Hz S RI R 50\n"
                    "1e+08 0.1 -0.2\n9e+08 -0.3333333333333333 0.125\n");
    // The program's own reader takes it back, every number exactly.
    const DutData back = ParseTouchstone(text, 1);
    // With the gap left out, the file's second point is the trace's third.
    ASSERT_EQ(back.Frequencies, (std::vector<double>{1e8, 9e8}));
    EXPECT_EQ(back.S.S11[0], trace.Reflection[0]);
    EXPECT_EQ(back.S.S11[1], trace.Reflection[2]);
}

TEST(CurveExport, CsvKeepsEveryPointAndLeavesGapsEmpty) {
    const ResponseTrace trace = Sample();
    const std::string text = CurvesAsCsv(trace);
    // The last digits of a logarithm can differ between math libraries, so the expected text is
    // made from the computed value, in the shortest form that reads back exactly.
    const std::string rl0 = [&] {
        char buffer[32];
        return std::string(buffer, std::to_chars(buffer, buffer + 32, trace.ReturnLossDb[0]).ptr);
    }();
    EXPECT_EQ(text.substr(0, text.find('\n') + 1),
              "frequency_Hz,reflection_re,reflection_im,return_loss_dB,s21_dB\n");
    EXPECT_NE(text.find("1e+08,0.1,-0.2," + rl0 + ",-0.5\n"), std::string::npos) << text;
    // The three fields that come from the reflection are empty, but S21 is still written.
    EXPECT_NE(text.find("2.5e+08,,,,-1.25\n"), std::string::npos) << text;
    EXPECT_NE(text.find("9e+08,-0.3333333333333333,0.125,"), std::string::npos) << text;
}

} // namespace
} // namespace zemra
