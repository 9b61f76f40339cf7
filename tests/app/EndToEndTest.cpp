#include "AppTestSupport.h"
#include "Inplaced/TInplacedEdit.h"
#include "app/TValuePanel.h"

#include <QDir>
#include <QFileInfo>

namespace zemra::test {
namespace {

class EndToEndTest : public WindowTest {};

// Splitting "a\r\nb\r\n" at '\n' gives "a\r", "b\r" and an empty tail; dropping the tail makes the
// size the number of lines. The '\r' stays on each line, so expectations have to include it.
QList<QByteArray> Lines(const QByteArray& file) {
    QList<QByteArray> lines = file.split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.pop_back();
    return lines;
}

TEST_F(EndToEndTest, ConnectSetAValueApplyAndTheAnalyzerEmbedsAndDeembedsTheFiles) {
    TCommonFrm& window = Show();
    Click("btConnect");
    const ViSession session = window.Link().DriverSession();
    ASSERT_NE(session, 0u);

    // Port 1: Series L - Shunt C with 4.7 nH, embedded.
    Click("Edit1");
    auto* editor = Find<TValuePanel>("Edit1")->findChild<TInplacedEdit*>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "4.7n");
    ASSERT_EQ(PanelText(0), "4.7 nH");
    Click("rbEmbed");
    // Port 2: Shunt C - Series C, de-embedded, with the prefix "Fix_".
    Choose("cbPort", 1);
    Choose("cbCircuit", 6);
    Click("rbDeembed");
    TypeInto("EditPrefix", "Fix_");
    QTest::keyClick(Find<QWidget>("EditPrefix"), Qt::Key_Return);
    Click("btApply");

    EXPECT_EQ(StatusText(), "Status: Success. Applied to \"PXI1Slot3\": port 1 Embed, port 2 Deembed.");
    // Native separators, since these strings are compared below with the file names the driver was
    // given.
    const QString file1 = QDir::toNativeSeparators(PathOf(QStringLiteral("Fix_Port1.s2p")));
    const QString file2 = QDir::toNativeSeparators(PathOf(QStringLiteral("Fix_Port2.s2p")));
    for (const QString& file : {file1, file2}) {
        SCOPED_TRACE(file.toStdString());
        const QList<QByteArray> lines = Lines(ReadFile(QFileInfo(file).fileName()));
        // Three lines precede the data, so 204 in all; asserted because lines[2] and lines[3] are
        // indexed next.
        ASSERT_EQ(lines.size(), 3 + 201) << "the stand-in sweeps 201 points by default";
        EXPECT_EQ(lines[2], "# Hz S RI R 50\r");
        EXPECT_TRUE(lines[3].startsWith("1.00000000E+07\t")) << lines[3].toStdString();
    }

    const VexoNASim_PortState port1 = standIn_.Port(session, "Channel1:Port1");
    EXPECT_EQ(port1.EmbedFileState, 1);
    EXPECT_EQ(port1.EmbedState, 1);
    EXPECT_EQ(port1.FixtureSimulatorState, 1);
    EXPECT_EQ(port1.DeembedFileState, 0);
    EXPECT_EQ(QString::fromLocal8Bit(port1.EmbedFileName), file1);
    const VexoNASim_PortState port2 = standIn_.Port(session, "Channel1:Port2");
    EXPECT_EQ(port2.DeembedFileState, 1);
    EXPECT_EQ(port2.DeembedState, 1);
    EXPECT_EQ(port2.EmbedFileState, 0);
    EXPECT_EQ(QString::fromLocal8Bit(port2.DeembedFileName), file2);
    EXPECT_TRUE(messages_.empty());

    // Port 1 to None: the next apply clears its files and leaves the simulator state alone.
    Choose("cbPort", 0);
    Click("rbNone");
    now_ += 1000;
    Click("btApply");
    const VexoNASim_PortState cleared = standIn_.Port(session, "Channel1:Port1");
    EXPECT_EQ(cleared.EmbedFileState, 0);
    EXPECT_EQ(cleared.EmbedFileName[0], '\0');
    EXPECT_EQ(cleared.FixtureSimulatorState, 1);
}

} // namespace
} // namespace zemra::test
