// The audio kernel's update callbacks (run once per audio update on the audio thread) and its
// queue of one-shot calls.
#pragma once

#include <cstdint>

using KernelCallback = std::int32_t (*)(void* argument);

// Allocates the 16-entry table (once) and registers the one-shot queue's runner.
void kernelCallbacksInit();
// Index, or -1 (no table, no room, or the pair already registered). Kind 0 runs after the DSP
// work of an update; the "first" kind before it.
std::int32_t kernelAddCallback(KernelCallback function, void* argument);
std::int32_t kernelAddFirstCallback(KernelCallback function, void* argument);
std::int32_t kernelFindCallback(KernelCallback function, void* argument);
// In index order; a result of -1 removes the entry.
void kernelRunFirstCallbacks();
void kernelRunCallbacks();

struct KernelQueueItem {
  KernelQueueItem* mQueue;  // null while not queued
  KernelQueueItem* mNext;
  void (*mFunction)(void* argument);
  void* mArgument;
};
int queueItemInit(KernelQueueItem* item, void (*function)(void*), void* argument);
// 0 when the item is already queued.
int queueOnce(KernelQueueItem* item);
