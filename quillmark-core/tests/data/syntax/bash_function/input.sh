#!/bin/sh
greet() {
  echo "hi $1"
}
