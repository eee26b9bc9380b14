// The editable text store of a run.
#pragma once

namespace kolma {

class Text {
public:
  Text();
  ~Text();
};

} // namespace kolma
