/*
 * The analyzer's IVI-C driver boundary: types, the twelve entry points, the optional ones that read
 * a port's trace, the attributes and repeated capabilities the program uses, and the status codes
 * the driver returns.
 *
 * Every entry point returns a ViStatus: negative is an error, zero is success, positive is a
 * warning and counts as success. Texts are 8-bit in the system code page.
 *
 * Repeated capabilities: the empty text addresses the instrument, "Channel<n>" a channel
 * (n = 1..16), "Channel<n>:Port<k>" a test port of that channel (k = 1..port count).
 *
 * Shared by the program, which resolves the entry points at run time and never links them, and
 * by the stand-in driver, which defines them.
 */
#ifndef ZEMRA_VEXONA_IVI_H
#define ZEMRA_VEXONA_IVI_H

#include <stdint.h>

#ifndef _VI_FUNC
#if defined(_WIN32) && !defined(_WIN64)
#define _VI_FUNC __stdcall
#else
#define _VI_FUNC
#endif
#endif

#if defined(VEXONA_DRIVER_BUILD)
#if defined(_WIN32)
#define VEXONA_API __declspec(dllexport)
#else
#define VEXONA_API __attribute__((visibility("default")))
#endif
#else
#define VEXONA_API
#endif

typedef int32_t ViStatus;
typedef int32_t ViInt32;
typedef uint32_t ViUInt32;
typedef uint32_t ViSession;
typedef uint32_t ViAttr;
typedef uint16_t ViBoolean;
typedef double ViReal64;
typedef char ViChar;
typedef ViChar* ViString;
typedef const ViChar* ViConstString;
typedef ViString ViRsrc;

#define VI_TRUE ((ViBoolean)1)
#define VI_FALSE ((ViBoolean)0)
#define VI_SUCCESS ((ViStatus)0)

/* Size of the buffer VexoNA_error_message fills, terminating NUL included. */
#define VEXONA_ERROR_MESSAGE_SIZE 256

/* Attributes: id, type, repeated capability. */
#define VEXONA_ATTR_CHANNEL_POINTS ((ViAttr)1150005)          /* ViInt32, channel, read only  */
#define VEXONA_ATTR_ACTIVE_CHANNEL ((ViAttr)1150202)          /* ViInt32, instrument, 1..16   */
#define VEXONA_ATTR_FIXTURE_SIMULATOR_STATE ((ViAttr)1150501) /* ViBoolean, port              */
#define VEXONA_ATTR_DEEMBED_STATE ((ViAttr)1150520)           /* ViBoolean, port              */
#define VEXONA_ATTR_DEEMBED_FILE_STATE ((ViAttr)1150521)      /* ViBoolean, port; 1 loads the file */
#define VEXONA_ATTR_DEEMBED_FILE_NAME ((ViAttr)1150522)       /* ViString, port               */
#define VEXONA_ATTR_EMBED_STATE ((ViAttr)1150537)             /* ViBoolean, port              */
#define VEXONA_ATTR_EMBED_FILE_STATE ((ViAttr)1150538)        /* ViBoolean, port; 1 loads the file */
#define VEXONA_ATTR_EMBED_FILE_NAME ((ViAttr)1150539)         /* ViString, port               */

/* Status codes of the IVI and VISA conventions the driver returns. */
#define VEXONA_ERROR_INVALID_ATTRIBUTE ((ViStatus)-1074135028)     /* unknown attribute id        */
#define VEXONA_ERROR_ATTR_NOT_WRITABLE ((ViStatus)-1074135027)     /* read-only attribute          */
#define VEXONA_ERROR_INVALID_VALUE ((ViStatus)-1074135024)         /* value or argument out of range */
#define VEXONA_ERROR_TYPES_DO_NOT_MATCH ((ViStatus)-1074135019)    /* attribute has another type   */
#define VEXONA_ERROR_UNKNOWN_CHANNEL_NAME ((ViStatus)-1074135008)  /* unknown repeated capability  */
#define VEXONA_ERROR_CHANNEL_NAME_REQUIRED ((ViStatus)-1074134972) /* capability missing           */
#define VEXONA_ERROR_MISSING_OPTION_NAME ((ViStatus)-1074134967)
#define VEXONA_ERROR_MISSING_OPTION_VALUE ((ViStatus)-1074134966)
#define VEXONA_ERROR_BAD_OPTION_NAME ((ViStatus)-1074134965)
#define VEXONA_ERROR_BAD_OPTION_VALUE ((ViStatus)-1074134964)
#define VEXONA_ERROR_INVALID_SESSION_HANDLE ((ViStatus)-1074130544)
#define VEXONA_ERROR_RSRC_NFOUND ((ViStatus)-1073807343)
#define VEXONA_ERROR_TMO ((ViStatus)-1073807339) /* a read found nothing to read in time */
#define VEXONA_WARN_UNKNOWN_STATUS ((ViStatus)1073676421)
#define VEXONA_SUCCESS_MAX_CNT ((ViStatus)1073676294) /* a read filled its buffer; more follows */

/* The driver's own codes (instrument-specific range). */
#define VEXONA_ERROR_FIXTURE_FILE ((ViStatus)-1074118655)    /* fixture file missing or malformed */
#define VEXONA_ERROR_SIMULATED_FAULT ((ViStatus)-1074118654) /* fault injected by DriverSetup     */
#define VEXONA_ERROR_DUT_FILE ((ViStatus)-1074118653)        /* DUT file unreadable, or short of the sweep */
#define VEXONA_ERROR_UNKNOWN_COMMAND ((ViStatus)-1074118652) /* direct I/O: command not understood */

#ifdef __cplusplus
extern "C" {
#endif

/* 1 */ VEXONA_API ViStatus _VI_FUNC VexoNA_close(ViSession vi);
/* 2 */ VEXONA_API ViStatus _VI_FUNC VexoNA_InitWithOptions(ViRsrc resourceName, ViBoolean idQuery,
                                                            ViBoolean reset, ViConstString optionString,
                                                            ViSession* vi);
/* 3 */ VEXONA_API ViStatus _VI_FUNC VexoNA_error_message(ViSession vi, ViStatus errorCode,
                                                          ViChar errorMessage[VEXONA_ERROR_MESSAGE_SIZE]);
/* 4 */ VEXONA_API ViStatus _VI_FUNC VexoNA_SetAttributeViInt32(ViSession vi, ViConstString repCap,
                                                                ViAttr attributeId, ViInt32 value);
/* 5 */ VEXONA_API ViStatus _VI_FUNC VexoNA_SetAttributeViReal64(ViSession vi, ViConstString repCap,
                                                                 ViAttr attributeId, ViReal64 value);
/* 6 */ VEXONA_API ViStatus _VI_FUNC VexoNA_SetAttributeViString(ViSession vi, ViConstString repCap,
                                                                 ViAttr attributeId, ViConstString value);
/* 7 */ VEXONA_API ViStatus _VI_FUNC VexoNA_SetAttributeViBoolean(ViSession vi, ViConstString repCap,
                                                                  ViAttr attributeId, ViBoolean value);
/* 8 */ VEXONA_API ViStatus _VI_FUNC VexoNA_GetAttributeViInt32(ViSession vi, ViConstString repCap,
                                                                ViAttr attributeId, ViInt32* value);
/* 9 */ VEXONA_API ViStatus _VI_FUNC VexoNA_GetAttributeViReal64(ViSession vi, ViConstString repCap,
                                                                 ViAttr attributeId, ViReal64* value);
/* 10: copies at most bufferSize bytes, NUL included; returns the size the whole value needs when
   the buffer is too small (0 asks for the size only). */
VEXONA_API ViStatus _VI_FUNC VexoNA_GetAttributeViString(ViSession vi, ViConstString repCap,
                                                         ViAttr attributeId, ViInt32 bufferSize,
                                                         ViChar value[]);
/* 11 */ VEXONA_API ViStatus _VI_FUNC VexoNA_GetAttributeViBoolean(ViSession vi, ViConstString repCap,
                                                                   ViAttr attributeId, ViBoolean* value);
/* 12: the channel's stimulus frequencies in hertz, at most bufferSize of them; actualCount
   receives the channel's full point count. */
VEXONA_API ViStatus _VI_FUNC VexoNA_ChannelFrequencyData(ViSession vi, ViConstString channelName,
                                                         ViInt32 bufferSize, ViReal64 data[],
                                                         ViInt32* actualCount);

/* Optional entry points. Without the first the program reads a trace through the direct-I/O pair
   and a command set from its settings; without all three it does not measure. */

/* The reflection coefficient (linear, 50 ohm) of the port "Channel<n>:Port<k>" for the channel's last
   sweep, at the channel's frequencies and in their order: before the fixture simulator (the bare DUT)
   with afterFixture = VI_FALSE, after it (with the embedded or de-embedded network) with VI_TRUE. At
   most bufferSize values go into each array; actualCount receives the channel's full point count. */
VEXONA_API ViStatus _VI_FUNC VexoNA_PortReflectionData(ViSession vi, ViConstString portName,
                                                       ViBoolean afterFixture, ViInt32 bufferSize,
                                                       ViReal64 real[], ViReal64 imaginary[],
                                                       ViInt32* actualCount);
/* Direct I/O: a command passed through to the instrument as it is, and the next bytes of its reply,
   at most byteCount of them; bytesRead receives how many were copied. A read that copies fewer bytes
   than asked for has reached the end of the reply. */
VEXONA_API ViStatus _VI_FUNC VexoNA_WriteInstrData(ViSession vi, ViConstString writeBuffer);
VEXONA_API ViStatus _VI_FUNC VexoNA_ReadInstrData(ViSession vi, ViInt32 byteCount, ViChar readBuffer[],
                                                  ViInt32* bytesRead);

typedef ViStatus(_VI_FUNC* VexoNA_close_Fn)(ViSession);
typedef ViStatus(_VI_FUNC* VexoNA_InitWithOptions_Fn)(ViRsrc, ViBoolean, ViBoolean, ViConstString,
                                                      ViSession*);
typedef ViStatus(_VI_FUNC* VexoNA_error_message_Fn)(ViSession, ViStatus, ViChar*);
typedef ViStatus(_VI_FUNC* VexoNA_SetAttributeViInt32_Fn)(ViSession, ViConstString, ViAttr, ViInt32);
typedef ViStatus(_VI_FUNC* VexoNA_SetAttributeViReal64_Fn)(ViSession, ViConstString, ViAttr, ViReal64);
typedef ViStatus(_VI_FUNC* VexoNA_SetAttributeViString_Fn)(ViSession, ViConstString, ViAttr, ViConstString);
typedef ViStatus(_VI_FUNC* VexoNA_SetAttributeViBoolean_Fn)(ViSession, ViConstString, ViAttr, ViBoolean);
typedef ViStatus(_VI_FUNC* VexoNA_GetAttributeViInt32_Fn)(ViSession, ViConstString, ViAttr, ViInt32*);
typedef ViStatus(_VI_FUNC* VexoNA_GetAttributeViReal64_Fn)(ViSession, ViConstString, ViAttr, ViReal64*);
typedef ViStatus(_VI_FUNC* VexoNA_GetAttributeViString_Fn)(ViSession, ViConstString, ViAttr, ViInt32,
                                                           ViChar*);
typedef ViStatus(_VI_FUNC* VexoNA_GetAttributeViBoolean_Fn)(ViSession, ViConstString, ViAttr, ViBoolean*);
typedef ViStatus(_VI_FUNC* VexoNA_ChannelFrequencyData_Fn)(ViSession, ViConstString, ViInt32, ViReal64*,
                                                           ViInt32*);
typedef ViStatus(_VI_FUNC* VexoNA_PortReflectionData_Fn)(ViSession, ViConstString, ViBoolean, ViInt32,
                                                         ViReal64*, ViReal64*, ViInt32*);
typedef ViStatus(_VI_FUNC* VexoNA_WriteInstrData_Fn)(ViSession, ViConstString);
typedef ViStatus(_VI_FUNC* VexoNA_ReadInstrData_Fn)(ViSession, ViInt32, ViChar*, ViInt32*);

#ifdef __cplusplus
}
#endif

#endif
