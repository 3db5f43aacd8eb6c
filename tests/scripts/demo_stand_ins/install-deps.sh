#!/usr/bin/env bash
# What the demo installs, for the test of its endings: all there already.
