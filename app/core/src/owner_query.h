#pragma once
// AskOwner runs one control query on the owner's thread and waits for its
// answer, waking early when the search is asked to stop. The answer lives in
// shared state, so a query the owner runs after the worker gave up writes
// nowhere harmful; and a query whose search was stopped is not run at all.

#include <functional>
#include <memory>
#include <optional>

#include "run_state.h"
#include "search_control.h"

namespace owner_query {

template <class T>
struct Answer {
    bool done = false;
    bool dropped = false;
    T value{};
};

// Lives as long as some copy of the closure does; when the last copy goes
// without having answered, the worker is told the query was dropped.
template <class T>
struct Ticket {
    Ticket(std::shared_ptr<CSoundSearch::RunState> r, std::shared_ptr<Answer<T>> a)
        : run(std::move(r)), answer(std::move(a)) {}
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;
    std::shared_ptr<CSoundSearch::RunState> run;
    std::shared_ptr<Answer<T>> answer;
    ~Ticket() {
        {
            std::lock_guard<std::mutex> lock(run->mutex);
            if (!answer->done) answer->dropped = true;
        }
        run->wake.notify_all();
    }
};

}  // namespace owner_query

// Empty when the search was stopped or the owner dropped the query.
template <class T>
std::optional<T> AskOwner(const std::shared_ptr<CSoundSearch::RunState>& run,
                          ISearchControl& control,
                          std::function<T(ISearchControl&)> query) {
    using namespace owner_query;
    auto answer = std::make_shared<Answer<T>>();
    auto ticket = std::make_shared<Ticket<T>>(run, answer);
    control.RunOnOwnerThread([ticket, query, &control]() {
        if (ticket->run->stop.load()) return;
        T value = query(control);
        {
            std::lock_guard<std::mutex> lock(ticket->run->mutex);
            ticket->answer->value = std::move(value);
            ticket->answer->done = true;
        }
        ticket->run->wake.notify_all();
    });
    ticket.reset();
    std::unique_lock<std::mutex> lock(run->mutex);
    run->wake.wait(lock, [&] { return run->stop.load() || answer->done || answer->dropped; });
    if (!answer->done || run->stop.load()) return std::nullopt;
    return std::move(answer->value);
}
