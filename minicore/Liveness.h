// Bookkeeping of the core's reference-counted objects, so that tests can assert that nothing leaked
// and that nothing was released twice. A released object's memory is kept for a while (retired), so
// that releasing it again is recognised as a double release instead of touching reused memory.
#pragma once

#include <memory>

namespace MiniCore {

// Plane: the memory of a frame's plane, which frames may share (counted once however many share it).
enum class ObjectKind { Map, Node, Frame, Core, Script, Function, Plane };
constexpr int kObjectKindCount = 7;

void NoteCreated(ObjectKind kind, const void* object);
void NoteReleased(ObjectKind kind, const void* object);
// False, with the double release counted and reported on the standard error stream, when the object
// is not alive; the caller then leaves it alone.
bool ConfirmAlive(ObjectKind kind, const void* object, const char* operation);
// A release of an object that is alive but whose releasing owner has already let go of it.
void ReportDoubleRelease(ObjectKind kind, const void* object, const char* operation);
int LiveCount(ObjectKind kind);
int DoubleReleaseCount();

// Keeps the emptied object's memory for the next few thousand retirements, then deletes it.
void RetireErased(void* object, void (*destroy)(void*));

template <class T>
void Retire(T* object)
{
    RetireErased(object, [](void* erased) { delete static_cast<T*>(erased); });
}

} // namespace MiniCore
