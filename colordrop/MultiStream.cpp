/*
 * MultiStream.cpp - the list of images that MultiStream queues for
 * GetMultipleImage.
 */
#include "colordrop/colordrop.h"
#include "core/Public.h"

namespace {
struct MSNode {
    void *image;
    MSNode *next;
};
MSNode *MSHead = nullptr;
}  // namespace

void msFreeOutputList() {
    while (MSHead) {
        MSNode *n = MSHead->next;
        FreeMemory(MSHead->image);
        FreeMemoryInternal(MSHead);
        MSHead = n;
    }
}
