#pragma once
// MDecodingThreads: the threads that decode and halve the skin's images beside the thread
// that opens an editor. The whole process runs at most GetLimit() of them at once (the
// repository's background workers, the band threads of a large image and the threads that
// halve one, together), each at a nice value above the thread that opened the decoding, so
// that a host's own threads (its audio thread among them, often without a real-time
// priority on a desktop) come first.
//
// A caller asks for places (Places); each place runs work on a thread of its own, which
// gives the place back as its work ends. Fewer places than asked (none when the others hold
// them all) leave the rest of the work to the caller's own thread.
#include <atomic>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

class MDecodingThreads {
 public:
  // min(4, cores - 1): none on a single core, where everything is decoded on the thread
  // that needs it.
  static int GetLimit();
  // Tests: the limit as if the machine had `cores` cores (0: the machine's own count again).
  static void SetCoresForTesting(int cores);
  // Tests: called on every decoding thread once its priority is set (true) and as its work
  // ends (false); null for none.
  static void SetObserverForTesting(void (*observer)(bool started));

  class Places {
   public:
    // Up to `wanted` places, fewer when the limit leaves no more.
    explicit Places(int wanted);
    // Gives back the places no thread took.
    ~Places();
    Places(const Places&) = delete;
    Places& operator=(const Places&) = delete;

    int GetCount() const { return m_Left; }
    // Starts work on a new thread in one of the places, added to threads (which the caller
    // joins); false when no place is left or the system gives no thread or room (the caller
    // then does the work itself).
    template <class Work>
    bool Start(std::vector<std::thread>& threads, Work work) {
      if (m_Left < 1) return false;
      --m_Left;
      try {
        threads.emplace_back([opener = m_OpenerNice, work = std::move(work)]() mutable {
          Enter(opener);
          struct Leaving {
            ~Leaving() { Leave(); }
          } leaving;
          work();
        });
      } catch (const std::system_error&) {
        Release(1);
        return false;
      } catch (const std::bad_alloc&) {
        Release(1);
        return false;
      }
      return true;
    }

   private:
    int m_Left = 0;
    int m_OpenerNice = 0;  // the nice value of the thread that opened the decoding
  };

 private:
  // [decoding-thread] Lowers this thread below the opener and tells the observer.
  static void Enter(int openerNice);
  // [decoding-thread] Tells the observer and gives the place back.
  static void Leave();
  static void Release(int places);
};
