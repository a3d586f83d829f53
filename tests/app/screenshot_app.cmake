# Runs the app for a few frames with --screenshot and checks that it wrote a PNG of the screen's
# size (1080 x 1920 when nothing sets another).
# cmake -DAPP=<cardgames> -DPERSISTENT=<folder> -P screenshot_app.cmake
include(${CMAKE_CURRENT_LIST_DIR}/app_run.cmake)
file(REMOVE_RECURSE "${PERSISTENT}")
file(MAKE_DIRECTORY "${PERSISTENT}")
set(shot "${PERSISTENT}/shot.png")
app_run(status all --frames 5 --persistent-data "${PERSISTENT}" --screenshot "${shot}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cardgames exited with '${status}':\n${all}")
endif()
if(NOT EXISTS "${shot}")
  message(FATAL_ERROR "cardgames wrote no screenshot:\n${all}")
endif()
# The signature, then the header chunk: width and height, four bytes each, big-endian.
file(READ "${shot}" head LIMIT 24 HEX)
string(SUBSTRING "${head}" 0 16 signature)
string(SUBSTRING "${head}" 32 16 size)
if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT size STREQUAL "0000043800000780")
  message(FATAL_ERROR "the screenshot is not a 1080 x 1920 PNG (starts ${head})")
endif()
# A folder that does not exist: an error, and a failed run.
app_run(status all --frames 1 --persistent-data "${PERSISTENT}" --screenshot "${PERSISTENT}/no/such/shot.png")
string(FIND "${all}" "cannot write the PNG file" at)
if(status EQUAL 0 OR at EQUAL -1)
  message(FATAL_ERROR "an unwritable screenshot path gave status '${status}':\n${all}")
endif()
file(REMOVE_RECURSE "${PERSISTENT}")
