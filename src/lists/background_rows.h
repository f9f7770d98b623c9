#pragma once
// Rows read by a pass on a thread of its own and handed to the
// user-interface thread in batches, so that a long list neither freezes its
// window nor keeps a browser waiting for its pop-up decision. Starting again,
// or destroying the rows, stops the pass under way and drops whatever it had
// still to hand over.
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/jobs.h"
#include "platform/ui_queue.h"

namespace zemla {

template <class Row>
class BackgroundRows {
public:
    // Heard on the user-interface thread.
    struct Events {
        std::function<void(std::size_t entries)> expected;  // before the first rows
        std::function<void(std::size_t first, std::size_t count)> arrived;
        std::function<void()> done;
    };
    // What the pass is told: `expect` once, then `take` with each batch;
    // `take` answers whether to go on.
    struct Sink {
        std::function<void(std::size_t)> expect;
        std::function<bool(std::vector<Row>&)> take;
    };

    BackgroundRows(IJobRunner& jobs, IUiQueue& ui) : jobs_(jobs), ui_(ui) {}
    ~BackgroundRows() { Stop(); }
    BackgroundRows(const BackgroundRows&) = delete;
    BackgroundRows& operator=(const BackgroundRows&) = delete;

    // Starts `pass` on its own thread, from no rows.
    void Start(std::function<void(const Sink&)> pass, Events events) {
        Stop();
        rows_.clear();
        loading_ = true;
        events_ = std::move(events);
        auto shared = std::make_shared<Shared>();
        shared_ = shared;
        job_ = jobs_.Start([this, shared, pass = std::move(pass), &ui = ui_] {
            const Sink sink{
                [&](std::size_t entries) {
                    ui.Post([this, shared, entries] {
                        if (shared->stop) return;
                        rows_.reserve(entries);
                        if (events_.expected) events_.expected(entries);
                    });
                },
                [&](std::vector<Row>& batch) {
                    if (shared->stop) return false;
                    ui.Post([this, shared, rows = std::move(batch)]() mutable {
                        if (!shared->stop) Arrive(std::move(rows));
                    });
                    batch.clear();
                    return !shared->stop.load();
                },
            };
            pass(sink);
            ui.Post([this, shared] {
                if (shared->stop) return;
                loading_ = false;
                if (events_.done) events_.done();
            });
        });
    }

    // Stops the pass under way, waiting for its thread; the rows read so
    // far stay.
    void Stop() {
        if (shared_) shared_->stop = true;
        job_.reset();
        shared_.reset();
        loading_ = false;
    }

    bool Loading() const { return loading_; }
    const std::vector<Row>& Rows() const { return rows_; }
    std::vector<Row>& Rows() { return rows_; }

private:
    struct Shared {
        std::atomic<bool> stop{false};
    };
    void Arrive(std::vector<Row> rows) {
        const std::size_t first = rows_.size();
        if (rows_.empty()) {
            rows_ = std::move(rows);
        } else {
            rows_.insert(rows_.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
        }
        if (events_.arrived) events_.arrived(first, rows_.size() - first);
    }

    IJobRunner& jobs_;
    IUiQueue& ui_;
    Events events_;
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<IJob> job_;
    std::vector<Row> rows_;
    bool loading_ = false;
};

}  // namespace zemla
