#ifndef STAGEAUDIO_LINUX_CDSOUNDLIBRARYLOG_H
#define STAGEAUDIO_LINUX_CDSOUNDLIBRARYLOG_H

// OpenAL Soft and the libraries of its backends (ALSA's above all) write
// their complaints to standard error: on a machine without a sound device,
// nine lines every run that say only that there is none. While one of these
// scopes lives, what is written to standard error goes to the debug log
// instead ("Audio: " and the line), except the engine's own log lines,
// which are written on as they came (another thread may log meanwhile).
// Meant for the few device-level calls (opening, closing, making a
// context), which are where the library talks; they are rare and short.
// Nested scopes and scopes on several threads share one capture.
class CDSoundLibraryLogScope {
public:
    CDSoundLibraryLogScope();
    ~CDSoundLibraryLogScope();
    CDSoundLibraryLogScope(const CDSoundLibraryLogScope&) = delete;
    CDSoundLibraryLogScope& operator=(const CDSoundLibraryLogScope&) = delete;
};

#endif
