// The include roots that the files library sees accept a header of the editor library below it.
#include "editor/document_views.hpp"
