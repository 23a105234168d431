#pragma once
// The application's edition code (1000, 1500, 2000, 2500): it selects folder
// names and file extensions.
namespace kavo::pendrel {

using KavoHostEdition = int;

}  // namespace kavo::pendrel
