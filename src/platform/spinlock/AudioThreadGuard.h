#pragma once
// The audio-thread guard of the tests. The adapters' process entries mark their thread as
// the audio thread for the call (GLARVEX_AUDIO_THREAD_SCOPE at the top); every blocking
// acquisition of the framework's locks (spin locks and MLock, semaphores, MRWLock, the
// event lock among them) notes itself. Only builds that define GLARVEX_AUDIO_THREAD_GUARD
// have the calls: the tests compile the lock and adapter sources into their own binaries
// (or a guarded copy of the plug-in library) with it, and the test support
// (tests/support/CountingAllocator.h) defines the functions, counting the waits and the
// allocations of a marked thread. Everywhere else, the shipped library included, the
// macros expand to nothing.
//
// A blocking acquisition counts whether or not the lock was free at that moment: a lock
// the audio thread may wait for is a drop-out waiting for the wrong moment.

#if defined(GLARVEX_AUDIO_THREAD_GUARD)
extern "C" {
// [audio-thread] The calling thread enters (leaves) an audio-thread section; sections nest.
void GlarvexAudioThreadGuardEnter();
void GlarvexAudioThreadGuardLeave();
// [any-thread, lock-free] The calling thread is about to wait for a lock, or would if it
// were held elsewhere.
void GlarvexAudioThreadGuardNoteWait();
}
// Marks the calling thread as the audio thread for its lifetime.
struct GlarvexAudioThreadGuardScope {
  GlarvexAudioThreadGuardScope() { GlarvexAudioThreadGuardEnter(); }
  ~GlarvexAudioThreadGuardScope() { GlarvexAudioThreadGuardLeave(); }
  GlarvexAudioThreadGuardScope(const GlarvexAudioThreadGuardScope&) = delete;
  GlarvexAudioThreadGuardScope& operator=(const GlarvexAudioThreadGuardScope&) = delete;
};
#define GLARVEX_AUDIO_THREAD_SCOPE() GlarvexAudioThreadGuardScope glarvexAudioThreadScope
#define GLARVEX_NOTE_BLOCKING_WAIT() GlarvexAudioThreadGuardNoteWait()
#else
#define GLARVEX_AUDIO_THREAD_SCOPE() ((void)0)
#define GLARVEX_NOTE_BLOCKING_WAIT() ((void)0)
#endif
