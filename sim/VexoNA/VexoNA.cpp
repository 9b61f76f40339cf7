// The driver's exported entry points: each forwards to the one simulated analyzer.
#include "Simulator.h"
#include "VexoNASim.h"

using zemra::sim::Simulator;

extern "C" {

// The handle, the other arguments and the returned status pass through unexamined, here and in the
// other VexoNA_ functions, so a change to argument checks or status codes belongs in Simulator.
ViStatus _VI_FUNC VexoNA_close(ViSession vi) {
    return Simulator::Instance().Close(vi);
}

ViStatus _VI_FUNC VexoNA_InitWithOptions(ViRsrc resourceName, ViBoolean idQuery, ViBoolean reset,
                                         ViConstString optionString, ViSession* vi) {
    return Simulator::Instance().InitWithOptions(resourceName, idQuery, reset, optionString, vi);
}

// An array parameter is really a pointer, so the size in the brackets is not enforced and is not
// passed on either; the caller has to supply a buffer of that many characters.
ViStatus _VI_FUNC VexoNA_error_message(ViSession vi, ViStatus errorCode,
                                       ViChar errorMessage[VEXONA_ERROR_MESSAGE_SIZE]) {
    return Simulator::Instance().ErrorMessage(vi, errorCode, errorMessage);
}

// Functions with C linkage cannot be overloaded, so each value type has its own exported name, and
// that name alone selects the Simulator method. Nothing here compares attributeId with the type.
ViStatus _VI_FUNC VexoNA_SetAttributeViInt32(ViSession vi, ViConstString repCap, ViAttr attributeId,
                                             ViInt32 value) {
    return Simulator::Instance().SetInt32(vi, repCap, attributeId, value);
}

ViStatus _VI_FUNC VexoNA_SetAttributeViReal64(ViSession vi, ViConstString repCap, ViAttr attributeId,
                                              ViReal64 value) {
    return Simulator::Instance().SetReal64(vi, repCap, attributeId, value);
}

ViStatus _VI_FUNC VexoNA_SetAttributeViString(ViSession vi, ViConstString repCap, ViAttr attributeId,
                                              ViConstString value) {
    return Simulator::Instance().SetString(vi, repCap, attributeId, value);
}

ViStatus _VI_FUNC VexoNA_SetAttributeViBoolean(ViSession vi, ViConstString repCap, ViAttr attributeId,
                                               ViBoolean value) {
    return Simulator::Instance().SetBoolean(vi, repCap, attributeId, value);
}

ViStatus _VI_FUNC VexoNA_GetAttributeViInt32(ViSession vi, ViConstString repCap, ViAttr attributeId,
                                             ViInt32* value) {
    return Simulator::Instance().GetInt32(vi, repCap, attributeId, value);
}

ViStatus _VI_FUNC VexoNA_GetAttributeViReal64(ViSession vi, ViConstString repCap, ViAttr attributeId,
                                              ViReal64* value) {
    return Simulator::Instance().GetReal64(vi, repCap, attributeId, value);
}

// Unlike the other getters this one takes a bufferSize, since value arrives as a bare pointer that
// carries no length.
ViStatus _VI_FUNC VexoNA_GetAttributeViString(ViSession vi, ViConstString repCap, ViAttr attributeId,
                                              ViInt32 bufferSize, ViChar value[]) {
    return Simulator::Instance().GetString(vi, repCap, attributeId, bufferSize, value);
}

ViStatus _VI_FUNC VexoNA_GetAttributeViBoolean(ViSession vi, ViConstString repCap, ViAttr attributeId,
                                               ViBoolean* value) {
    return Simulator::Instance().GetBoolean(vi, repCap, attributeId, value);
}

ViStatus _VI_FUNC VexoNA_ChannelFrequencyData(ViSession vi, ViConstString channelName, ViInt32 bufferSize,
                                              ViReal64 data[], ViInt32* actualCount) {
    return Simulator::Instance().FrequencyData(vi, channelName, bufferSize, data, actualCount);
}

// A build without the trace entry point stands for a driver that offers only the direct-I/O pair.
#ifndef VEXONA_WITHOUT_TRACE_ENTRY
ViStatus _VI_FUNC VexoNA_PortReflectionData(ViSession vi, ViConstString portName, ViBoolean afterFixture,
                                            ViInt32 bufferSize, ViReal64 real[], ViReal64 imaginary[],
                                            ViInt32* actualCount) {
    return Simulator::Instance().PortReflectionData(vi, portName, afterFixture, bufferSize, real, imaginary,
                                                    actualCount);
}
#endif

ViStatus _VI_FUNC VexoNA_WriteInstrData(ViSession vi, ViConstString writeBuffer) {
    return Simulator::Instance().WriteInstrData(vi, writeBuffer);
}

ViStatus _VI_FUNC VexoNA_ReadInstrData(ViSession vi, ViInt32 byteCount, ViChar readBuffer[],
                                       ViInt32* bytesRead) {
    return Simulator::Instance().ReadInstrData(vi, byteCount, readBuffer, bytesRead);
}

// There is no session parameter: the log belongs to the one Simulator instance, so calls from
// different sessions end up in the same text.
ViInt32 VexoNASim_GetLog(ViInt32 bufferSize, ViChar buffer[]) {
    return Simulator::Instance().GetLog(bufferSize, buffer);
}

ViStatus VexoNASim_GetPortState(ViSession vi, ViConstString portName, VexoNASim_PortState* state) {
    return Simulator::Instance().GetPortState(vi, portName, state);
}

// ViBoolean is an integer type, so the comparison turns every non-zero value into true; 2 switches
// the check on just as 1 does.
void VexoNASim_SetFixtureFileCheck(ViBoolean enabled) {
    Simulator::Instance().SetFixtureFileCheck(enabled != VI_FALSE);
}

// Sessions opened earlier are closed by this, so a test that calls it between cases must open a
// new one afterwards.
void VexoNASim_Reset(void) {
    Simulator::Instance().Reset();
}

} // extern "C"
