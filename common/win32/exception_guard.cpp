#include "common/win32/exception_guard.h"

#include "common/win32/running_flag.h"

namespace {

EXCEPTION_DISPOSITION NTAPI GuardHandler(EXCEPTION_RECORD* record, void*, CONTEXT* context, void*)
{
    // A later unwind passes through here too; there is nothing of ours to undo.
    if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) return ExceptionContinueSearch;

    EXCEPTION_POINTERS pointers = {record, context};
    switch (UnhandledExceptionFilter(&pointers)) {
    case EXCEPTION_CONTINUE_EXECUTION:
        return ExceptionContinueExecution;
    case EXCEPTION_EXECUTE_HANDLER:
        // The state the exception left cannot be trusted to unwind through, so
        // the process ends here, with the status WinMain would have returned.
        ExitProcess(static_cast<UINT>(SetScreenSaverRunning(FALSE)));
    default:
        return ExceptionContinueSearch;
    }
}

// The head of this thread's handler chain, fs:[0]. The clobber makes the record's
// fields reach memory before it is linked in.
EXCEPTION_REGISTRATION_RECORD* HandlerChain()
{
    EXCEPTION_REGISTRATION_RECORD* head;
    asm volatile("movl %%fs:0, %0" : "=r"(head));
    return head;
}

void SetHandlerChain(EXCEPTION_REGISTRATION_RECORD* head) { asm volatile("movl %0, %%fs:0" : : "r"(head) : "memory"); }

}  // namespace

ExceptionGuard::ExceptionGuard()
{
    record_.Next = HandlerChain();
    record_.Handler = GuardHandler;
    SetHandlerChain(&record_);
}

ExceptionGuard::~ExceptionGuard() { SetHandlerChain(record_.Next); }
