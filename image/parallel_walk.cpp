// SPDX-License-Identifier: GPL-3.0-or-later
// The parallel walk. Every folder is a node of a tree that grows as folders are listed. Workers take
// the folder that comes first in the image's order among those whose parent is listed, so the
// listings run just ahead of the writer; the writer goes depth first through the nodes, writes each
// one's section once it is listed (listing it itself when no worker has taken it yet), and lets go
// of a node's subfolders once their sections are all written.
// The folders to list wait in a list in the image's order: a listed folder's subfolders take its
// place in it, so that keeping the order costs no search and no allocation.
#include "image/parallel_walk.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "image/disk_image.h"

namespace kavrel {

void SectionWriter::begin(const std::string& folder) {
    m_line.clear();
    appendHeaderLine(m_line, folder);
    m_image.writeLine("");
    m_image.writeLine(m_line);
    if (m_record) m_record->writeLine(m_line);
    m_progress.setFolder(folder);
}

void SectionWriter::end(const std::string& folder, const FolderListing& listing) {
    if (!listing.listed) m_unlisted.push_back(folder);
    if (listing.skipped) m_skipped.push_back(folder);
    if (listing.ownFolder && m_ownFolder.empty()) m_ownFolder = folder;
    m_image.write(listing.lines);
    m_progress.folderListed(listing.entries);
    if (m_record) {
        m_record->write(listing.recordLines);
        m_recordEntries += listing.entries;
        for (const std::uint32_t uid : listing.owners) m_owners.addOwner(uid);
        for (const std::uint32_t gid : listing.groups) m_owners.addGroup(gid);
    }
}

namespace {

using platform::FolderWalker;

// Listings done and not yet written, in bytes, past which the workers wait for the writer. What
// each thread of the pool keeps for itself (its stack, its share of the allocator, the buffers of
// its lister) comes out of it, so that a pool of dozens of threads holds no more than one of a
// few; at least kLeastAheadBytes are left, enough to keep a pool busy. A listing with the record's
// lines holds about twice the bytes of one without, and with fewer folders ahead a folder that takes
// long holds up the pool sooner: with the record the room is larger by kRecordAheadBytes, as much as
// keeps a scan of a million entries on 15 threads under 32 MB at its peak.
constexpr std::size_t kDefaultAheadBytes = 8u << 20;
constexpr std::size_t kRecordAheadBytes = 3u << 20;
constexpr std::size_t kThreadBytes = 96u << 10;  // measured: about 90 KiB a thread that lists
constexpr std::size_t kLeastAheadBytes = 1u << 20;

std::size_t aheadLimit(std::size_t asked, unsigned threads, bool record) {
    if (asked) return asked;
    const std::size_t own = threads * kThreadBytes;
    const std::size_t room = kDefaultAheadBytes + (record ? kRecordAheadBytes : 0);
    return own + kLeastAheadBytes < room ? room - own : kLeastAheadBytes;
}

// What a listed folder's walker holds beside its listing: the walker, its path below the root and
// its last entry; a generous estimate, for the count of listings ahead.
constexpr std::size_t kWalkerBytes = 512;

// What a folder being listed is taken to hold until its listing is done and counted: the buffers of
// its lister and of the listing. So a large pool starts no more folders than the bytes allow.
constexpr std::size_t kListingBytes = 128u << 10;

// How often the writer, waiting for a folder, looks whether a stop was asked for.
constexpr auto kStopPoll = std::chrono::milliseconds(20);

struct Node {
    Node* parent = nullptr;
    std::uint32_t index = 0;  // among its parent's subfolders
    std::uint32_t depth = 0;
    bool mountPoint = false;
    bool taken = false;               // a thread lists it (under the walk's lock)
    bool queued = false;              // it is in the list of folders to list (under the walk's lock)
    std::atomic<bool> listed{false};  // its listing and children are there (set under the walk's lock)
    Node* previous = nullptr;         // in the list of folders to list (under the walk's lock)
    Node* next = nullptr;
    std::size_t counted = 0;  // its bytes in the walk's count of listings ahead
    std::optional<FolderWalker> walker;
    std::unique_ptr<FolderListing> listing;
    std::unique_ptr<Node[]> children;
    std::uint32_t childCount = 0;
};

class ParallelWalk {
public:
    ParallelWalk(const ListingRules& rules, unsigned threads, std::size_t aheadBytes, SectionWriter& out)
        : m_rules(rules),
          m_out(out),
          m_lister(rules),
          m_aheadLimit(aheadLimit(aheadBytes, threads, rules.attributes())) {
        m_workers.reserve(threads);
        for (unsigned i = 0; i < threads; ++i) m_workers.emplace_back([this] { work(); });
    }

    // Ends the walk where it stands: listings under way are cut short, the threads joined, and only
    // then the nodes freed.
    ~ParallelWalk() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_stopListing = true;
        m_workReady.notify_all();
        for (std::thread& t : m_workers) t.join();
    }

    void run(std::string path, FolderWalker& rootWalker) {
        m_rootWalker = &rootWalker;
        {
            // A thread's first allocation may open a descriptor of the C library's (to count the
            // processors when it makes the thread an arena): none is open once every worker has
            // started, so that a pool held still leaves the writer what one thread alone would have.
            std::unique_lock lock(m_mutex);
            m_allStarted.wait(lock, [&] { return m_started == m_workers.size(); });
        }
        Node& root = m_root;
        root.taken = true;  // listed here
        struct Frame {
            Node* node;
            std::uint32_t next;
            std::size_t pathLength;
        };
        std::vector<Frame> stack;
        if (enter(root, path)) stack.push_back({&root, 0, path.size()});
        // A full disk: nothing more can be written; a stop: nothing more is wanted.
        while (!stack.empty() && !m_out.failed() && !m_out.stopped()) {
            Frame& frame = stack.back();
            Node& node = *frame.node;
            if (frame.next == node.childCount) {
                // Every section below node is written: its subfolders are of no more use.
                node.children.reset();
                node.listing.reset();
                node.walker.reset();
                stack.pop_back();
                continue;
            }
            Node& child = node.children[frame.next++];
            path.resize(frame.pathLength);
            path.append(node.listing->name(node.listing->subfolders[child.index])).push_back('\\');
            if (enter(child, path)) stack.push_back({&child, 0, path.size()});
        }
    }

private:
    // Writes node's section; false when nothing is below it to visit, or when a stop came first.
    bool enter(Node& node, const std::string& path) {
        m_out.begin(path);
        if (node.mountPoint) m_out.mountPoint(path);
        if (node.mountPoint || m_out.stopped()) return false;
        bool byWorker = true;
        if (node.parent == nullptr) {
            byWorker = false;
            listHere(node);
        } else if (!node.listed.load(std::memory_order_acquire)) {
            std::unique_lock lock(m_mutex);
            if (m_failure) std::rethrow_exception(m_failure);
            if (!node.taken) {
                // No worker has come to it yet: it is the first folder in the queue, and stays there
                // until its subfolders take its place.
                node.taken = true;
                --m_waiting;
                lock.unlock();
                byWorker = false;
                listHere(node);
            } else {
                // A folder may take a while: a stop is looked for at the pace of the screen meanwhile.
                m_awaited = &node;
                while (!m_listed.wait_for(lock, kStopPoll, [&] { return node.listed || m_failure; })) {
                    lock.unlock();
                    if (m_out.stopped()) return false;  // the walk ends: no one waits any more
                    lock.lock();
                }
                m_awaited = nullptr;
                if (m_failure) std::rethrow_exception(m_failure);
            }
        }
        // A worker that found no descriptor free handed the folder back: it is listed here.
        if (byWorker && node.listing->lackedDescriptors) {
            m_ahead.fetch_sub(node.counted);  // counted again once listed
            listHere(node);
        }
        m_out.end(path, *node.listing);
        std::string().swap(node.listing->lines);  // no other folder's listing uses this one's buffer
        std::string().swap(node.listing->recordLines);
        // Without the lock but when workers wait for room (see work()).
        m_ahead.fetch_sub(node.counted);
        if (m_full.load()) {
            bool resume = false;
            {
                std::lock_guard lock(m_mutex);
                resume = m_full && roomAhead();
                if (resume) m_full = false;
            }
            if (resume) m_workReady.notify_one();  // and that worker wakes the next (work())
        }
        return node.childCount > 0;
    }

    FolderWalker& walkerOf(Node& node) { return node.parent ? *node.walker : *m_rootWalker; }

    // Whether a worker may start another folder (under the walk's lock).
    bool roomAhead() const { return m_ahead.load() + m_listing * kListingBytes < m_aheadLimit; }
    // The same for a worker about to wait for room: says so first, so that the writer, freeing room
    // without the lock, either sees it waiting or is seen to have freed the room.
    bool hasRoom() {
        if (roomAhead()) return true;
        m_full = true;
        return roomAhead();
    }

    // Lists node, on the writer's thread, and makes its subfolders ready to be taken. When no
    // descriptor was free, the workers finish what they list and start nothing more until node is
    // listed again: the writer then has the descriptors that one thread alone would have.
    void listHere(Node& node) {
        list(node, m_lister);
        if (node.listing->lackedDescriptors && !m_workers.empty() && holdWorkers()) {
            list(node, m_lister);
            {
                std::lock_guard lock(m_mutex);
                m_hold = false;
            }
            m_workReady.notify_one();  // and that worker wakes the next (work())
        }
        bool awaited = false;
        std::size_t queued = 0;
        {
            std::lock_guard lock(m_mutex);
            queued = publish(node, false, awaited);
        }
        if (queued > 0) m_workReady.notify_one();  // and that worker wakes the next (work())
    }

    // Keeps the workers from starting another folder and waits until none lists one. False when a
    // stop came first (the workers are let go again).
    bool holdWorkers() {
        std::unique_lock lock(m_mutex);
        m_hold = true;
        while (!m_listed.wait_for(lock, kStopPoll, [&] { return m_listing == 0 || m_failure; })) {
            lock.unlock();
            const bool stopped = m_out.stopped();
            lock.lock();
            if (stopped) break;
        }
        if (m_failure) std::rethrow_exception(m_failure);
        if (m_listing == 0) return true;
        m_hold = false;
        lock.unlock();
        m_workReady.notify_one();
        return false;
    }

    // Lists node; its listing is seen by the others once published.
    void list(Node& node, FolderLister& lister) {
        if (node.parent) {
            const FolderListing& above = *node.parent->listing;
            node.walker = walkerOf(*node.parent).subfolder(above.name(above.subfolders[node.index]));
        }
        node.listing = std::make_unique<FolderListing>();
        lister.list(walkerOf(node), *node.listing, &m_stopListing);
        const auto& subfolders = node.listing->subfolders;
        node.childCount = static_cast<std::uint32_t>(subfolders.size());
        if (node.childCount > 0) node.children = std::make_unique<Node[]>(node.childCount);
        for (std::uint32_t i = 0; i < node.childCount; ++i) {
            Node& child = node.children[i];
            child.parent = &node;
            child.index = i;
            child.depth = node.depth + 1;
            child.mountPoint = subfolders[i].mountPoint;
        }
    }

    // Under the walk's lock: counts node's listing among those ahead, marks it listed and queues its
    // subfolders; byWorker: it was counted among the folders being listed. Returns the number
    // queued; awaited tells whether the writer waits for node.
    std::size_t publish(Node& node, bool byWorker, bool& awaited) {
        node.counted = node.listing->bytes() + sizeof(FolderListing) + node.childCount * sizeof(Node) + kWalkerBytes;
        m_ahead += node.counted;
        if (byWorker) --m_listing;
        awaited = m_awaited == &node;
        // The subfolders come right after node in the image and before every folder after it: they
        // take its place in the list. A node listed again (no descriptor was free) has left the list;
        // the writer is at it, so every folder in the list comes after its subfolders.
        Node* before = node.queued ? node.previous : nullptr;
        Node* after = node.queued ? node.next : m_first;
        if (node.queued) {
            node.queued = false;
            node.previous = node.next = nullptr;
        }
        std::size_t queued = 0;
        for (std::uint32_t i = 0; i < node.childCount; ++i) {
            Node& child = node.children[i];
            if (child.mountPoint) continue;  // nothing to list
            child.queued = true;
            child.previous = before;
            (before ? before->next : m_first) = &child;
            before = &child;
            ++queued;
        }
        if (before) before->next = after;
        if (after) after->previous = before;
        if (!before) m_first = after;
        m_waiting += queued;
        // Last: from here on the writer may write node, and free it, without the lock.
        node.listed.store(true, std::memory_order_release);
        return queued;
    }

    // Under the walk's lock: the first folder in the list that no thread lists (m_waiting > 0).
    Node* take() {
        Node* node = m_first;
        while (node->taken) node = node->next;  // only the folders being listed are passed over
        node->taken = true;
        --m_waiting;
        return node;
    }

    void work() {
        FolderLister lister(m_rules);
        {
            std::lock_guard lock(m_mutex);
            ++m_started;
        }
        m_allStarted.notify_one();
        try {
            // One hold of the lock a folder: the listing done is published and the next one taken.
            Node* node = nullptr;
            bool retire = false;
            for (;;) {
                bool awaited = false, more = false;
                {
                    std::unique_lock lock(m_mutex);
                    if (node) publish(*node, true, awaited);
                    node = nullptr;
                    if (awaited || (m_hold && m_listing == 0)) {
                        lock.unlock();
                        m_listed.notify_one();  // the writer waits for no other
                        lock.lock();
                    }
                    if (retire) {
                        // No descriptor was free: the folder goes back to the writer, and the pool
                        // is one thread smaller, so that those left have descriptors to list with.
                        more = !m_hold && m_waiting > 0 && roomAhead();
                        lock.unlock();
                        if (more) m_workReady.notify_one();
                        return;
                    }
                    m_workReady.wait(lock, [&] { return m_stop || (!m_hold && m_waiting > 0 && hasRoom()); });
                    if (m_stop) return;
                    node = take();
                    ++m_listing;
                    // One wake-up at a time: a worker that finds more work wakes one more, so a
                    // large pool does not rush at the lock for every folder.
                    more = m_waiting > 0 && roomAhead();
                }
                if (more) m_workReady.notify_one();
                list(*node, lister);
                retire = node->listing->lackedDescriptors;
            }
        } catch (...) {
            // Out of memory, most likely: the writer rethrows it on its own thread.
            {
                std::lock_guard lock(m_mutex);
                if (!m_failure) m_failure = std::current_exception();
                m_stop = true;
            }
            m_listed.notify_all();
            m_workReady.notify_all();
        }
    }

    const ListingRules& m_rules;
    SectionWriter& m_out;
    FolderLister m_lister;  // the writer's own, for the folders it lists itself

    std::mutex m_mutex;
    std::condition_variable m_workReady;  // a folder to list, or the end
    std::condition_variable m_listed;     // the folder the writer waits for was listed, or none is
                                          // being listed while it holds the workers
    // The first of the folders to list whose parent is listed, in the image's order, with those being
    // listed among them; and how many of them no thread lists.
    Node* m_first = nullptr;
    std::size_t m_waiting = 0;
    const std::size_t m_aheadLimit;
    std::atomic<std::size_t> m_ahead{0};  // bytes of listings not yet written
    std::atomic<bool> m_full{false};      // a worker waits for room (set under the lock)
    std::size_t m_listing = 0;            // folders being listed by workers
    Node* m_awaited = nullptr;            // the folder the writer waits for
    bool m_hold = false;                  // the writer lists a folder for which no descriptor was free
    std::size_t m_started = 0;            // workers past their first allocation
    std::condition_variable m_allStarted;
    bool m_stop = false;
    std::exception_ptr m_failure;
    std::atomic<bool> m_stopListing{false};
    FolderWalker* m_rootWalker = nullptr;
    Node m_root;  // and the tree below it, freed once the destructor has joined the threads
    std::vector<std::thread> m_workers;
};

}  // namespace

void WalkInParallel(const std::string& folder, FolderWalker& root, const ListingRules& rules, unsigned threads,
                    std::size_t aheadBytes, SectionWriter& out) {
    ParallelWalk walk(rules, threads, aheadBytes, out);
    walk.run(folder, root);
}

}  // namespace kavrel
