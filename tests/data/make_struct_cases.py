#!/usr/bin/env python3
"""Writes struct_cases.txt: random sequences of struct built-ins run on a Python
dict model, one step a line:
    new                      a fresh struct
    set name value           variable_struct_set
    get name = value|u       variable_struct_get (u: undefined)
    exists name = 0|1        variable_struct_exists
    remove name              variable_struct_remove
    count = n                variable_struct_names_count
    names = name...          variable_struct_get_names, sorted here (the table order differs)

Run from this folder: python3 make_struct_cases.py > struct_cases.txt
"""
import random

NAMES = ["hp", "speed", "lap", "x_pos", "name", "k%d", "score", "a", "bb", "ccc", "track_0", "track_1"]


def main():
    rng = random.Random(130)
    print("# Made by make_struct_cases.py; see its header for the line forms.")
    for _ in range(10):
        model = {}
        print("new")
        for _ in range(rng.randint(10, 30)):
            op = rng.choice(["set", "set", "set", "get", "exists", "remove", "count", "names"])
            name = rng.choice(NAMES)
            if op == "set":
                value = rng.randint(-50, 50)
                model[name] = value
                print("set", name, value)
            elif op == "get":
                print("get", name, "=", model.get(name, "u"))
            elif op == "exists":
                print("exists", name, "=", int(name in model))
            elif op == "remove":
                model.pop(name, None)
                print("remove", name)
            elif op == "count":
                print("count =", len(model))
            else:
                print("names =", *sorted(model))


if __name__ == "__main__":
    main()
