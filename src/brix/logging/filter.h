// Filters decide whether a record passes and may rewrite or add record
// fields on the way (the program's filters add coloured level names,
// indentation, ...). Loggers and handlers each hold a list of them.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "brix/logging/record.h"

namespace brix::logging {

class Filter {
  public:
    // `name`: records pass when they come from the logger of that name or
    // one of its children; empty lets every record pass.
    explicit Filter(std::string name = "") : name_(std::move(name)) {}
    virtual ~Filter() = default;

    // Whether the record passes; may change the record.
    virtual bool filter(LogRecord& record);
    const std::string& name() const { return name_; }

  private:
    std::string name_;
};

// A list of filters that all must pass a record. Safe to use from several threads.
class Filterer {
  public:
    void add_filter(std::shared_ptr<Filter> filter);
    void remove_filter(const std::shared_ptr<Filter>& filter);
    void clear_filters();
    std::vector<std::shared_ptr<Filter>> filters() const;
    // Runs the filters in order; false as soon as one refuses the record.
    bool apply_filters(LogRecord& record) const;

  private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Filter>> filters_;
};

}  // namespace brix::logging
