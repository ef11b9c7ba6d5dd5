# The two commands of the README:
#   make run   build and start the program (data folders go into the current folder)
#   make test  build and run every test
# Both install the Debian packages they lack first (as root; otherwise they
# print the apt-get line to run and stop).

BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PACKAGES = cmake g++ make qt6-base-dev libgl-dev fonts-dejavu-core xvfb xauth $(EXTRA_PACKAGES)
# What the timing benchmark needs besides (Xlib and XTest).
TOOL_PACKAGES = libx11-dev libxtst-dev

.PHONY: run test test-sanitize build deps screenshots bench tools clean

deps:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:$$missing"; \
	    DEBIAN_FRONTEND=noninteractive apt-get update -q && \
	    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $$missing || exit 1; \
	  else \
	    echo "Missing Debian packages. Run:"; \
	    echo "  sudo apt-get install -y$$missing"; \
	    exit 1; \
	  fi; \
	fi

build: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Builds only the program itself, not the tests and tools.
run: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)
	cmake --build $(BUILD_DIR) --target zintra-task -j $(JOBS)
	@if [ -n "$$DISPLAY" ] || [ -n "$$WAYLAND_DISPLAY" ]; then \
	  "$(BUILD_DIR)/zintra-task"; \
	else \
	  echo "No display found: starting the program under xvfb-run (a virtual screen nobody sees)."; \
	  xvfb-run -a -s "-screen 0 1920x1080x24" "$(BUILD_DIR)/zintra-task"; \
	fi

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# Every test again under AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer; any report fails the run (CI runs this too).
test-sanitize: deps
	cmake -S . -B $(BUILD_DIR)-sanitize -DCMAKE_BUILD_TYPE=Debug -DZINTRA_SANITIZE=ON
	cmake --build $(BUILD_DIR)-sanitize -j $(JOBS)
	cd $(BUILD_DIR)-sanitize && QT_QPA_PLATFORM=offscreen \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

screenshots: build
	cmake --build $(BUILD_DIR) --target zintra-screenshots -j $(JOBS)
	xvfb-run -a -s "-screen 0 1920x1080x24" "$(BUILD_DIR)/zintra-screenshots" docs/screenshots

# The timing benchmark: real window, real timers, real X presses (see
# docs/performance.md). Measures on the display it is started on (DISPLAY),
# or on Xvfb when there is none. Takes about a quarter of an hour.
bench:
	$(MAKE) build EXTRA_PACKAGES="$(TOOL_PACKAGES)"
	tools/run-bench.sh $(BUILD_DIR)

# Builds the benchmark and the screenshot walk-through without running
# them, so that they cannot break unseen (CI runs this).
tools:
	$(MAKE) build EXTRA_PACKAGES="$(TOOL_PACKAGES)"
	cmake --build $(BUILD_DIR) --target zintra-bench zintra-screenshots -j $(JOBS)

clean:
	rm -rf $(BUILD_DIR) $(BUILD_DIR)-sanitize
