#pragma once
// Thread quality-of-service classes in the shape the system sets them on new threads.
// Linux schedules all our threads alike: the class is accepted, checked and ignored.
#include <pthread.h>

typedef unsigned int qos_class_t;
enum : qos_class_t {
  QOS_CLASS_USER_INTERACTIVE = 0x21,
  QOS_CLASS_USER_INITIATED = 0x19,
  QOS_CLASS_DEFAULT = 0x15,
  QOS_CLASS_UTILITY = 0x11,
  QOS_CLASS_BACKGROUND = 0x09,
  QOS_CLASS_UNSPECIFIED = 0x00,
};

// [any-thread] Records nothing; returns 0 for a known class and a relative priority of
// -15 to 0, EINVAL otherwise (as the system does).
int pthread_attr_set_qos_class_np(pthread_attr_t* attributes, qos_class_t qosClass, int relativePriority);

// [any-thread, lock-free] The number of hardware threads the system reports (at least 1),
// or the count forced by the test hook below.
int PlatformHardwareThreadCount();

// Test hook: a count of 1 or more replaces the reported one for every later query; 0 or a
// negative count goes back to the system's figure.
void PlatformForceHardwareThreadCount(int count);
