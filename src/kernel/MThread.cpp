/*
 * Creates, runs and joins the one system thread of an MThread. A new thread waits on the start
 * signal inside RunOnSystemThread; Run and StopAndJoin both release that signal, so a thread that
 * was created but never run can still be woken and joined. Run calls CreateSystemThread while it
 * holds the run lock, so that lock must be recursive.
 */
#include "kernel/MThread.h"

#include "platform/pthread/QualityOfService.h"

MThread::~MThread() { StopAndJoin(); }

void MThread::Run() {
  MLockerT<1> locker(m_RunLock);
  m_ExitCode.store(kStarted, std::memory_order_release);
  m_FinishRequest.exchange(0, std::memory_order_acq_rel);
  CreateSystemThread();
  m_ExitCode.store(kStarted, std::memory_order_release);
  // Last: the new thread sees every field above settled.
  m_StartSignal.Release();
}

void MThread::CreateSystemThread() {
  MLockerT<1> locker(m_RunLock);
  if (m_HasSystemThread) return;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return;
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_JOINABLE);
  pthread_attr_set_qos_class_np(&attributes, QOS_CLASS_USER_INTERACTIVE, 0);
  pthread_t handle;
  if (pthread_create(&handle, &attributes, MThreadProc, this) == 0) {
    m_SystemThread = handle;
    m_HasSystemThread = true;
  }
  pthread_attr_destroy(&attributes);
}

void MThread::StopAndJoin() {
  MLockerT<1> locker(m_RunLock);
  if (!m_HasSystemThread) return;
  // The request comes before the signal: a thread still waiting wakes, sees a request above 0 and
  // leaves without running the body.
  RequestFinish();
  m_StartSignal.Release();
  pthread_join(m_SystemThread, nullptr);
  m_HasSystemThread = false;
  m_SystemThread = pthread_t{};
}

intptr_t MThread::RunOnSystemThread() {
  m_StartSignal.Wait();
  int32_t result = 0;
  bool holdsRunSemaphore = false;
  try {
    if (!m_RunSemaphore.Enter(true, 1, false)) throw MException("", "Could not acquire lock.", 0);
    holdsRunSemaphore = true;
    if (GetFinishRequest() <= 0) {
      OnStart.ExecuteImmediately(MOnThreadNotifyParams{nullptr, this});
      try {
        result = Thread();
        m_ExitCode.store(result, std::memory_order_release);
      } catch (MException&) {
        result = -1;
      }
      // Reached after an MException from the body too; an exception of another type skips it and
      // the end event.
      FinishThread();
      if (m_EndEventProcessor) OnEnd.Execute(*m_EndEventProcessor, MOnThreadNotifyParams{nullptr, this});
    }
  } catch (MException&) {
    result = 0;
  } catch (...) {
    MFATALEXCEPTION(MSystemExceptionText("MThreadProc"));
    result = 0;
  }
  // Placed after the handlers, so the semaphore is given back on every path that took it.
  if (holdsRunSemaphore) m_RunSemaphore.Exit(1);
  return result;
}

void* MThreadProc(void* argument) {
  if (!argument) return nullptr;
  return reinterpret_cast<void*>(static_cast<MThread*>(argument)->RunOnSystemThread());
}
