#include "series/derived_cube.h"

#include <string_view>
#include <vector>

#include "series/cube_layout.h"

namespace quorvel {

namespace layout = cube_layout;

namespace {

// Copies the attributes of `from`'s variable (kGlobal: its own) to `to`'s, but those named in `left_out`.
void CopyAttributes(const CubeSource& from, int from_variable, StoreWriter& to, int to_variable,
                    const std::vector<std::string_view>& left_out = {}) {
  for (const CubeAttribute& a : from.Attributes(from_variable)) {
    bool skip = false;
    for (const std::string_view name : left_out) skip = skip || a.name == name;
    if (skip) continue;
    switch (a.type) {
      case ValueType::kString: to.PutText(to_variable, a.name, a.text); break;
      case ValueType::kUbyte: {
        std::vector<std::uint8_t> bytes;
        for (const double v : a.numbers) bytes.push_back(static_cast<std::uint8_t>(v));
        to.PutUbytes(to_variable, a.name, bytes);
        break;
      }
      case ValueType::kUshort:
      case ValueType::kInt: {
        std::vector<int> ints;
        for (const double v : a.numbers) ints.push_back(static_cast<int>(v));
        to.PutInts(to_variable, a.name, ints);
        break;
      }
      case ValueType::kFloat:
        if (a.numbers.size() == 1) {
          to.PutFloat(to_variable, a.name, static_cast<float>(a.numbers[0]));
          break;
        }
        [[fallthrough]];
      case ValueType::kDouble: to.PutDoubles(to_variable, a.name, a.numbers); break;
    }
  }
}

}  // namespace

DerivedFrame DefineDerivedFrame(StoreWriter& out, const CubeReader& cube, std::size_t times,
                                const std::string& history_line) {
  const CubeSource& file = cube.file();
  DerivedFrame f;
  f.time_dim = out.DefineDimension(layout::kTime, times);
  f.y_dim = out.DefineDimension(layout::kY, cube.grid().rows);
  f.x_dim = out.DefineDimension(layout::kX, cube.grid().cols);
  f.bounds_dim = out.DefineDimension(layout::kBoundsDimension, 2);
  f.y_var = out.DefineVariable(layout::kY, ValueType::kDouble, {f.y_dim});
  CopyAttributes(file, file.Variable(layout::kY), out, f.y_var);
  f.x_var = out.DefineVariable(layout::kX, ValueType::kDouble, {f.x_dim});
  CopyAttributes(file, file.Variable(layout::kX), out, f.x_var);
  const int crs = out.DefineVariable(layout::kCrs, ValueType::kUbyte, {});
  CopyAttributes(file, file.Variable(layout::kCrs), out, crs);

  CopyAttributes(file, CubeSource::kGlobal, out, StoreWriter::kGlobal, {layout::kHistory, "Conventions"});
  out.PutText(StoreWriter::kGlobal, "Conventions", "CF-1.8");
  const std::string history = file.Text(CubeSource::kGlobal, layout::kHistory).value_or("");
  out.PutText(StoreWriter::kGlobal, layout::kHistory,
              history.empty() ? history_line : history + "\n" + history_line);
  return f;
}

void WriteDerivedFrame(StoreWriter& out, const DerivedFrame& frame, const CubeReader& cube) {
  const CubeGrid& grid = cube.grid();
  if (grid.cols > 0) out.Write(frame.x_var, {0}, {grid.cols}, grid.xs.data());
  if (grid.rows > 0) out.Write(frame.y_var, {0}, {grid.rows}, grid.ys.data());
}

}  // namespace quorvel
