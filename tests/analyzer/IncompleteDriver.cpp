// A driver library that lacks all but the first three entry points; built with
// ZEMRA_TWELVE_ENTRY_POINTS it has all twelve and still no way to read a trace.
#include "analyzer/VexoNaIvi.h"

extern "C" {

ViStatus _VI_FUNC VexoNA_close(ViSession) {
    return VI_SUCCESS;
}

ViStatus _VI_FUNC VexoNA_InitWithOptions(ViRsrc, ViBoolean, ViBoolean, ViConstString, ViSession* vi) {
    *vi = 1;
    return VI_SUCCESS;
}

ViStatus _VI_FUNC VexoNA_error_message(ViSession, ViStatus, ViChar message[VEXONA_ERROR_MESSAGE_SIZE]) {
    message[0] = '\0';
    return VI_SUCCESS;
}

#ifdef ZEMRA_TWELVE_ENTRY_POINTS
ViStatus _VI_FUNC VexoNA_SetAttributeViInt32(ViSession, ViConstString, ViAttr, ViInt32) {
    return VI_SUCCESS;
}

ViStatus _VI_FUNC VexoNA_SetAttributeViReal64(ViSession, ViConstString, ViAttr, ViReal64) {
    return VI_SUCCESS;
}

ViStatus _VI_FUNC VexoNA_SetAttributeViString(ViSession, ViConstString, ViAttr, ViConstString) {
    return VI_SUCCESS;
}

ViStatus _VI_FUNC VexoNA_SetAttributeViBoolean(ViSession, ViConstString, ViAttr, ViBoolean) {
    return VI_SUCCESS;
}

// One channel of one point.
ViStatus _VI_FUNC VexoNA_GetAttributeViInt32(ViSession, ViConstString, ViAttr, ViInt32* value) {
    *value = 1;
    return VI_SUCCESS;
}

ViStatus _VI_FUNC VexoNA_GetAttributeViReal64(ViSession, ViConstString, ViAttr, ViReal64* value) {
    *value = 0;
    return VI_SUCCESS;
}

ViStatus _VI_FUNC VexoNA_GetAttributeViString(ViSession, ViConstString, ViAttr, ViInt32 bufferSize,
                                              ViChar value[]) {
    if (bufferSize > 0)
        value[0] = '\0';
    return VI_SUCCESS;
}

ViStatus _VI_FUNC VexoNA_GetAttributeViBoolean(ViSession, ViConstString, ViAttr, ViBoolean* value) {
    *value = VI_FALSE;
    return VI_SUCCESS;
}

ViStatus _VI_FUNC VexoNA_ChannelFrequencyData(ViSession, ViConstString, ViInt32 bufferSize, ViReal64 data[],
                                              ViInt32* actualCount) {
    if (bufferSize > 0)
        data[0] = 1e9;
    *actualCount = 1;
    return VI_SUCCESS;
}
#endif

} // extern "C"
