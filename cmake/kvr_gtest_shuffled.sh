#!/bin/sh
# Runs a GoogleTest program with its cases in a shuffled order. The seed is KVR_TEST_SEED when set
# (to repeat the order of a failed run), otherwise a new one each run (0: GoogleTest takes one from
# the time). GoogleTest prints the seed in use: "Randomizing tests' orders with a seed of N".
program=$1
shift
exec "$program" --gtest_shuffle "--gtest_random_seed=${KVR_TEST_SEED:-0}" "$@"
