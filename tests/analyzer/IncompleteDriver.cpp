// A driver library that lacks all but the first three entry points.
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

} // extern "C"
