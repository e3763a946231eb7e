#pragma once
// The record of an error reported on a thread other than the main one, and the shell's two
// queues that carry such records to the main thread.
#include "core/thread/UTL_locked_queue.h"

#include <cstdint>
#include <string>

class exce_class {
public:
    exce_class(std::string message, std::string expression, std::string function, std::string hint,
               const char* source_file, std::int32_t line, std::int32_t kind);
    exce_class(const exce_class& other);
    exce_class& operator=(const exce_class&) = default;
    virtual ~exce_class();

    // Records alive in this process: queued copies that nobody frees would show here.
    static std::int64_t live_count();

    std::string m_message;     // first line of the report
    std::string m_expression;  // second line; the failed condition of an assertion
    std::string m_function;    // third line; the reporting function
    std::string m_hint;        // fourth line; advice for the user
    const char* m_source_file;
    std::int32_t m_line;
    std::int32_t m_kind;  // the error reporter's kind, 0 to 5
};

// Created by MACIBM_threads_init and freed, with the records still in them, at shutdown.
// Null while the thread services are not running.
UTL_locked_queue<exce_class*>* MACIBM_error_queue();  // kinds 1 to 3
UTL_locked_queue<exce_class*>* MACIBM_fatal_queue();  // kinds 4 and 5
void UTL_error_queues_create();
void UTL_error_queues_destroy();

// Appends a heap copy of the report: kinds 1 to 3 to the error queue, 4 and 5 to the fatal queue;
// other kinds are not queued. Returns true when it was queued.
bool MACIBM_post_thread_error(const exce_class& report);

// For the error reporter, on any thread: when the thread services run and the caller is not the
// main thread, queues the report as above and answers true when the reporter should simply
// return (kinds 1 to 3, and kinds that are not queued). For kinds 4 and 5 it answers false after
// queueing (kind 5 also logs "THREAD FATAL ASSERT: <file>:<line>"): the reporter then ends the
// process. On the main thread, or before the thread services start, it does nothing and answers false.
bool MACIBM_route_thread_alert(const std::string& line1, const std::string& line2, const std::string& line3,
                               const std::string& line4, int kind, const char* file, int line);
