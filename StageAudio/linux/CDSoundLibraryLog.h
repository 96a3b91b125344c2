#ifndef STAGEAUDIO_LINUX_CDSOUNDLIBRARYLOG_H
#define STAGEAUDIO_LINUX_CDSOUNDLIBRARYLOG_H

// OpenAL Soft and the libraries of its backends (ALSA's above all) complain
// on standard error: on a machine without a sound device, nine lines every
// run that say only that there is none. They are quieted where they speak,
// never by taking standard error from the rest of the process (other
// threads write there too, and a crash report must reach it): OpenAL's log
// level is set to silent before main unless the user set one
// (ALSOFT_LOGLEVEL), and ALSA's lines go through its error hook to the
// debug log ("Audio: " and ALSA's line).
//
// Installs the ALSA hook, once ALSA opens; called before each device-level
// call (opening, closing, making a context), so that it is in place before
// OpenAL loads its backends.
void CDQuietSoundLibraries();

#endif
