/*
 * Inspection functions of the stand-in analyzer driver, for tests and benchmarks. The program never
 * calls them; they are resolved from the same library file as the driver's entry points.
 */
#ifndef ZEMRA_VEXONA_SIM_H
#define ZEMRA_VEXONA_SIM_H

#include "analyzer/VexoNaIvi.h"

#define VEXONASIM_FILE_NAME_SIZE 4096

/* One test port's fixture-simulation attributes as the simulated analyzer holds them. */
typedef struct {
    ViBoolean FixtureSimulatorState;
    ViBoolean EmbedState;
    ViBoolean EmbedFileState;
    ViBoolean DeembedState;
    ViBoolean DeembedFileState;
    ViChar EmbedFileName[VEXONASIM_FILE_NAME_SIZE];
    ViChar DeembedFileName[VEXONASIM_FILE_NAME_SIZE];
} VexoNASim_PortState;

#ifdef __cplusplus
extern "C" {
#endif

/* Every driver call since the last reset (the most recent 10000), one line each, e.g.
   SetAttributeViBoolean("Channel1:Port2", 1150538, 1). Copies at most bufferSize bytes, NUL
   included, and returns the size the whole log needs. */
VEXONA_API ViInt32 VexoNASim_GetLog(ViInt32 bufferSize, ViChar buffer[]);

/* A port's state ("Channel<n>:Port<k>") in an open session; the driver's status codes. */
VEXONA_API ViStatus VexoNASim_GetPortState(ViSession vi, ViConstString portName, VexoNASim_PortState* state);

/* Turns the check of fixture files off (0) or on (1); on after a reset. */
VEXONA_API void VexoNASim_SetFixtureFileCheck(ViBoolean enabled);

/* Closes every session, clears the log and turns the fixture-file check on. */
VEXONA_API void VexoNASim_Reset(void);

typedef ViInt32 (*VexoNASim_GetLog_Fn)(ViInt32, ViChar*);
typedef ViStatus (*VexoNASim_GetPortState_Fn)(ViSession, ViConstString, VexoNASim_PortState*);
typedef void (*VexoNASim_SetFixtureFileCheck_Fn)(ViBoolean);
typedef void (*VexoNASim_Reset_Fn)(void);

#ifdef __cplusplus
}
#endif

#endif
