# Fails the configure step when a source outside a ui/ folder includes a widget header.
function(check_no_widgets_in_core sources)
  foreach(f ${sources})
    file(STRINGS ${f} hits REGEX "#include[ \t]*[<\"](QtWidgets|QtPrintSupport|QWidget|QDialog|QMainWindow|QMessageBox|QApplication|QPrinter)")
    if(hits)
      message(FATAL_ERROR "${f} includes a widget header outside a ui/ folder: ${hits}")
    endif()
  endforeach()
endfunction()
