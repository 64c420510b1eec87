// What the data item window asks of report agents, which a library above this one makes.
#pragma once

class IItemReportAgent {
public:
  virtual ~IItemReportAgent() = default;
  // Whether the report writes a file for one item (the item window's "Write Report").
  virtual bool CanExportItemReport() const = 0;
};
