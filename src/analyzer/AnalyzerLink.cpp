#include "AnalyzerLink.h"

#include "ElementScales.h"
#include "Touchstone.h"

#include <algorithm>
#include <limits>
#include <new>
#include <span>

namespace zemra {
namespace {

enum class WriteValue { Off, On, NoFile, PortFile };

struct PortWrite {
    ViAttr Attribute;
    WriteValue Value;
};

constexpr PortWrite EmbedWrites[] = {
    {AttrDeembedFileState, WriteValue::Off},   {AttrDeembedFileName, WriteValue::NoFile},
    {AttrEmbedFileName, WriteValue::PortFile}, {AttrEmbedFileState, WriteValue::On},
    {AttrEmbedState, WriteValue::On},          {AttrFixtureSimulatorState, WriteValue::On},
};
constexpr PortWrite DeembedWrites[] = {
    {AttrEmbedFileState, WriteValue::Off},       {AttrEmbedFileName, WriteValue::NoFile},
    {AttrDeembedFileName, WriteValue::PortFile}, {AttrDeembedFileState, WriteValue::On},
    {AttrDeembedState, WriteValue::On},          {AttrFixtureSimulatorState, WriteValue::On},
};
constexpr PortWrite NoneWrites[] = {
    {AttrEmbedFileState, WriteValue::Off},
    {AttrEmbedFileName, WriteValue::NoFile},
    {AttrDeembedFileState, WriteValue::Off},
    {AttrDeembedFileName, WriteValue::NoFile},
};

std::span<const PortWrite> WritesOf(ModelAction action) {
    switch (action) {
    case ModelAction::Embed:
        return EmbedWrites;
    case ModelAction::Deembed:
        return DeembedWrites;
    case ModelAction::None:
        break;
    }
    return NoneWrites;
}

const QString ConnectCaption = QStringLiteral("Connect");
const QString DisconnectCaption = QStringLiteral("Disconnect");
const QString StatusPrefix = QStringLiteral("Status: ");

} // namespace

AnalyzerLink::AnalyzerLink(AnalyzerEdition edition, AnalyzerLinkSource& source, AnalyzerLinkView& view,
                           std::unique_ptr<ApplyClock> clock, std::unique_ptr<DeferralTimer> timer)
    : edition_(edition), source_(source), view_(view), clock_(std::move(clock)),
      updateTimer_(std::move(timer)) {
    updateTimer_->SetHandler([this] { UpdateTimerTimer(); });
}

AnalyzerLink::~AnalyzerLink() {
    UnloadDriverLibrary();
}

bool AnalyzerLink::LoadDriverLibrary(const QString& programDirectory) {
    if (library_.IsHeld()) {
        return library_.Loaded();
    }
    if (!library_.Load(programDirectory)) {
        view_.ShowStatus(QStringLiteral("Can not load the IVI-C driver (%1)").arg(DriverLibrary::FileName()));
        return false;
    }
    return true;
}

void AnalyzerLink::UnloadDriverLibrary() {
    // A session handle means nothing without its driver.
    if (session_ != 0 && library_.Loaded()) {
        Api().close(session_);
    }
    session_ = 0;
    library_.Unload();
}

void AnalyzerLink::btConnectClick() {
    if (session_ != 0) {
        DisconnectAnalyzer();
    } else {
        ConnectAnalyzer();
    }
}

void AnalyzerLink::ConnectAnalyzer() {
    if (!library_.Loaded()) {
        return;
    }
    ViStatus status = VI_SUCCESS;
    if (session_ == 0) {
        optionString_ = source_.OptionText();
        visaResource_ = source_.ResourceText();
        QByteArray resource = visaResource_.toLocal8Bit();
        const QByteArray options = optionString_.toLocal8Bit();
        status = Api().InitWithOptions(resource.data(), VI_FALSE, VI_FALSE, options.constData(), &session_);
        if (status > VI_SUCCESS) {
            status = VI_SUCCESS;
        }
    }
    if (status == VI_SUCCESS) {
        view_.ShowConnection(LampColor::Lime, DisconnectCaption);
    }
    view_.ShowStatus(StatusPrefix + DriverMessage(status));
    if (status != VI_SUCCESS) {
        view_.ShowConnection(LampColor::Red, ConnectCaption);
        if (session_ != 0) {
            Api().close(session_);
        }
        session_ = 0;
    }
}

void AnalyzerLink::DisconnectAnalyzer() {
    if (!library_.Loaded()) {
        return;
    }
    if (session_ != 0) {
        Api().close(session_);
        session_ = 0;
    }
    view_.ShowConnection(LampColor::Red, ConnectCaption);
}

void AnalyzerLink::RequestApply() {
    const std::uint32_t now = clock_->TickCount();
    if (now - lastApplyTime_ <= static_cast<std::uint32_t>(applyInterval_) || updateTimer_->IsDue()) {
        if (!updateTimer_->IsRunning()) {
            updateTimer_->Start(applyInterval_);
        }
        return;
    }
    updateTimer_->Stop();
    RunApply();
    lastApplyTime_ = clock_->TickCount();
}

void AnalyzerLink::UpdateTimerTimer() {
    updateTimer_->Stop();
    RunApply();
    lastApplyTime_ = clock_->TickCount();
}

void AnalyzerLink::RunApply() {
    if (AppliedPortCount(edition_) > 0) {
        ApplyModels();
    }
}

void AnalyzerLink::ApplyModels() {
    if (session_ == 0) {
        return;
    }
    view_.ShowBusyCursor(true);
    view_.ShowStatus(StatusPrefix + ApplyToAnalyzer());
    view_.ShowBusyCursor(false);
}

std::string AnalyzerLink::PortFileName(int portNumber) const {
    const QString name = source_.FixturePath() + source_.NamePrefix() + QStringLiteral("Port") +
                         QString::number(portNumber) + QStringLiteral(".s2p");
    return name.toLocal8Bit().toStdString();
}

// Returns the driver's text for the final status, or this program's own text for a failure that
// lies outside the driver.
QString AnalyzerLink::ApplyToAnalyzer() {
    const DriverApi& api = Api();
    ViInt32 channel = 0;
    ViStatus status = api.GetAttributeViInt32(session_, "", AttrActiveChannel, &channel);
    if (status < 0) {
        return DriverMessage(status);
    }
    const QByteArray channelCapability = "Channel" + QByteArray::number(channel);
    ViInt32 points = 0;
    status = api.GetAttributeViInt32(session_, channelCapability.constData(), AttrChannelPoints, &points);
    if (status < 0) {
        return DriverMessage(status);
    }
    // Twice the point count in 64 bits: a faulty count must neither overflow nor crash the program.
    const std::int64_t capacity = points > 0 ? 2 * static_cast<std::int64_t>(points) : 0;
    std::unique_ptr<double[]> buffer;
    if (capacity <= std::numeric_limits<ViInt32>::max()) {
        buffer.reset(new (std::nothrow) double[static_cast<std::size_t>(capacity)]);
    }
    if (!buffer) {
        return QStringLiteral("Can not allocate the frequency buffer (%1 points)").arg(points);
    }
    ViInt32 count = 0;
    status = api.ChannelFrequencyData(session_, channelCapability.constData(), static_cast<ViInt32>(capacity),
                                      buffer.get(), &count);
    if (status < 0) {
        return DriverMessage(status);
    }
    count = std::clamp(count, ViInt32{0}, static_cast<ViInt32>(capacity));
    frequencyList_.assign(buffer.get(), buffer.get() + count);
    buffer.reset();

    const PortModelTable& models = source_.PortModels();
    for (int port = 0; port < AppliedPortCount(edition_); ++port) {
        const int portNumber = port + 1;
        const std::string fileName = PortFileName(portNumber);
        const PortModel model = models.Port(port);
        ComputePortSParameters(model.Circuit, EffectiveValues(model), frequencyList_, portSParameters_[port]);
        std::string reason;
        if (!WriteTouchstoneFile(fileName, frequencyList_, portSParameters_[port], CurrentDateText(),
                                 reason)) {
            return QStringLiteral("Can not write the Touchstone file (%1): %2")
                .arg(QString::fromLocal8Bit(fileName), QString::fromLocal8Bit(reason));
        }
        status = RunPortSequence(model.Action, channelCapability + ":Port" + QByteArray::number(portNumber),
                                 fileName);
        if (status < 0) {
            return DriverMessage(status);
        }
    }
    return DriverMessage(VI_SUCCESS);
}

ViStatus AnalyzerLink::RunPortSequence(std::int32_t action, const QByteArray& portCapability,
                                       const std::string& fileName) {
    const DriverApi& api = Api();
    for (const PortWrite& write : WritesOf(ActionOf(action))) {
        ViStatus status = VI_SUCCESS;
        switch (write.Value) {
        case WriteValue::Off:
        case WriteValue::On:
            status = api.SetAttributeViBoolean(session_, portCapability.constData(), write.Attribute,
                                               write.Value == WriteValue::On ? VI_TRUE : VI_FALSE);
            break;
        case WriteValue::NoFile:
        case WriteValue::PortFile:
            status = api.SetAttributeViString(session_, portCapability.constData(), write.Attribute,
                                              write.Value == WriteValue::PortFile ? fileName.c_str() : "");
            break;
        }
        if (status < 0) {
            return status;
        }
    }
    return VI_SUCCESS;
}

QString AnalyzerLink::DriverMessage(ViStatus status) const {
    ViChar message[VEXONA_ERROR_MESSAGE_SIZE] = {};
    Api().error_message(session_, status, message);
    message[VEXONA_ERROR_MESSAGE_SIZE - 1] = '\0';
    return QString::fromLocal8Bit(message);
}

} // namespace zemra
