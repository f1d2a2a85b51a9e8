/*
 * Hands the evaluator to C callers as a void pointer and turns exceptions into a log line plus a
 * null, a return code or a callback code. A handle holds the address of the
 * HandEvaluatorAbstractAdapter base, so each entry point casts back to that type first, and table
 * work then narrows it to TwoPlusTwoAdapter. Generation runs on a detached thread that keeps only
 * a raw pointer, so the evaluator must stay alive until the callback has fired. Opening and saving
 * table files run on the calling thread.
 */
#include "engine/api/evaluator_c.h"

#include <algorithm>

#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <thread>

#include "engine/base/log.h"
#include "engine/evaluation/two_plus_two_adapter.h"

namespace Kestrune {

HandEvaluatorAbstractAdapter* handEvaluatorFromHandle(void* evaluator) noexcept {
    return static_cast<HandEvaluatorAbstractAdapter*>(evaluator);
}

namespace detail {
namespace {

void reportError(const char* where, const std::exception* e) {
    Log::error(std::string(where) + " Error: " + (e != nullptr ? e->what() : "unknown exception"));
}

// Body of the detached thread. An exception leaving it would end the process through
// std::terminate, so both catch clauses turn it into code 1. The callback sits after the try
// block, so it runs once on either path.
void generate(TwoPlusTwoAdapter* evaluator, LookUpTableCallback_C callback, void* user, std::size_t threadCount) {
    int32_t code = 0;
    try {
        evaluator->generateTableMultiThreaded(threadCount, std::string());
    } catch (const std::exception& e) {
        reportError("Generate Look Up Table", &e);
        code = 1;
    } catch (...) {
        reportError("Generate Look Up Table", nullptr);
        code = 1;
    }
    if (callback != nullptr) callback(user, code);
}

}  // namespace

void startTableGeneration(void* handle, LookUpTableCallback_C callback, void* user, std::size_t threadCount) {
    if (handle == nullptr) return;
    try {
        // The reference form of dynamic_cast throws std::bad_cast for another adapter type, so a
        // wrong handle ends in the catch below with code 1 and no thread is started.
        auto& evaluator = dynamic_cast<TwoPlusTwoAdapter&>(*handEvaluatorFromHandle(handle));
        std::thread(generate, &evaluator, callback, user, threadCount).detach();
    } catch (const std::exception& e) {
        reportError("Generate Look Up Table", &e);
        // Reached when the cast fails or the thread cannot be started; the callback then runs on
        // the calling thread, before this function returns.
        if (callback != nullptr) callback(user, 1);
    } catch (...) {
        reportError("Generate Look Up Table", nullptr);
        if (callback != nullptr) callback(user, 1);
    }
}

}  // namespace detail
}  // namespace Kestrune

extern "C" void* newTwoPlusTwo_C(void) {
    try {
        // Convert to the base before the pointer becomes void*: handEvaluatorFromHandle casts back
        // to exactly this type, and a derived address need not equal its base address.
        return static_cast<Kestrune::HandEvaluatorAbstractAdapter*>(new Kestrune::TwoPlusTwoAdapter());
    } catch (const std::exception& e) {
        Kestrune::Log::error(std::string("New Hand Evaluator Error: ") + e.what());
    } catch (...) {
        Kestrune::Log::error("New Hand Evaluator Error: unknown exception");
    }
    return nullptr;
}

extern "C" void deleteTwoPlusTwo_C(void* evaluator) { delete Kestrune::handEvaluatorFromHandle(evaluator); }

extern "C" void generateTableMultiThreaded(void* evaluator, LookUpTableCallback_C callback, void* user) {
    // A platform that cannot tell its thread count answers 0; one thread still generates the table.
    Kestrune::detail::startTableGeneration(evaluator, callback, user,
                                           std::max(1u, std::thread::hardware_concurrency()));
}

extern "C" int32_t openTableFiles_C(void* evaluator, const char* tablePath, const char* idsPath) {
    if (evaluator == nullptr || tablePath == nullptr || idsPath == nullptr) return 1;
    // Tracks the file being read, so that the catch clauses name the right one: idsPath if the
    // list fails, tablePath once the list has been read.
    const char* reading = idsPath;
    try {
        auto& adapter = dynamic_cast<Kestrune::TwoPlusTwoAdapter&>(*Kestrune::handEvaluatorFromHandle(evaluator));
        // The list first: a table opened without it could never be released for a tree's sake.
        adapter.openIDsTable(idsPath);
        reading = tablePath;
        adapter.openTable(tablePath);
        Kestrune::Log::info(std::string("Look Up Table Opened From ") + tablePath);
        return 0;
    } catch (const std::exception& e) {
        Kestrune::Log::info(std::string("Look Up Table File ") + reading + " Not Used: " + e.what());
    } catch (...) {
        Kestrune::Log::info(std::string("Look Up Table File ") + reading + " Not Used: unknown exception");
    }
    return 1;
}

extern "C" int32_t saveTableFiles_C(void* evaluator, const char* tablePath, const char* idsPath) {
    if (evaluator == nullptr || tablePath == nullptr || idsPath == nullptr) return 1;
    try {
        const auto& adapter =
            dynamic_cast<const Kestrune::TwoPlusTwoAdapter&>(*Kestrune::handEvaluatorFromHandle(evaluator));
        // Thrown before either save call, so an evaluator without a table answers 1 and leaves
        // existing files as they were.
        if (!adapter.tableGenerated()) throw std::runtime_error("The hand rank table has not been generated.");
        adapter.saveIDsTable(idsPath);
        adapter.saveTable(tablePath);
        return 0;
    } catch (const std::exception& e) {
        Kestrune::Log::error(std::string("Save Look Up Table Error: ") + e.what());
    } catch (...) {
        Kestrune::Log::error("Save Look Up Table Error: unknown exception");
    }
    return 1;
}
