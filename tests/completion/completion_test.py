#!/usr/bin/env python3
"""Loads ferrit's shell completions in the real bash, zsh and fish and checks
what each offers for a table of command lines, on a small fixture tree.

    completion_test.py <completions-dir> <ferrit-program>

The options offered after "ferrit -" must be exactly those the program
accepts: every single-letter option its parser takes (asked of the program
itself), the long options its usage report lists, --help, --print0,
--version (each asked of the program too), -? and "--".
A missing shell is a failure, never a skip.
"""
import os
import pty
import re
import select
import shlex
import shutil
import string
import subprocess
import sys
import tempfile
import time

COMPLETIONS, FERRIT = (os.path.abspath(path) for path in sys.argv[1:3])
VARIABLE = "FERRIT_COMPLETION_PROBE"

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def accepted_options():
    """The options ferrit accepts, asked of the program: a letter is an option
    unless the parser calls it an invalid argument. The pattern 'a/b' makes
    every accepted run stop at a later check, so nothing is searched."""
    def accepted(option):
        run = subprocess.run([FERRIT, option, "a/b"], capture_output=True,
                             text=True)
        return "Invalid argument(s) specified" not in run.stderr

    options = {"-1", "--"}
    # Long options the usage report does not list.
    for option in ("--help", "--print0", "--version"):
        if accepted(option):
            options.add(option)
        else:
            fail(f"the parser refuses {option}")
    for letter in string.ascii_letters + "?":
        if accepted("-" + letter):
            options.add("-" + letter)
    usage = subprocess.run([FERRIT, "-?"], capture_output=True, text=True).stdout
    options.update(re.findall(r"^\s+(--[a-z]+)\s", usage, re.M))
    listed = set(re.findall(r"^\s+(-[A-Za-z])[\s<]", usage, re.M))
    if not listed <= options:
        fail(f"the usage report lists options the parser refuses: {listed - options}")
    return options


def make_fixture(root):
    for folder in ("alpha", "beta/sub", "beta/two words"):
        os.makedirs(os.path.join(root, folder))
    for name in ("file.txt", "beta.md"):
        open(os.path.join(root, name), "w").close()


# --- One driver per shell: words typed (the last one is being completed) in,
# the offered words and their descriptions out. ---------------------------

def escape(word):
    return re.sub(r"([ ;?*'\"\\])", r"\\\1", word)


BASH_DRIVER = r"""
source /usr/share/bash-completion/bash_completion
source "$1/ferrit.bash"
shift
COMP_WORDS=("$@")
COMP_CWORD=$(($# - 1))
COMP_LINE="$*"
COMP_POINT=${#COMP_LINE}
function=$(complete -p ferrit | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
"$function" ferrit "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
printf '%s\n' "${COMPREPLY[@]}"
"""


def bash_offers(words, cwd, env):
    run = subprocess.run(["bash", "--norc", "--noprofile", "-c", BASH_DRIVER,
                          "bash", COMPLETIONS] + [escape(word) for word in words],
                         cwd=cwd, env=env, capture_output=True, text=True)
    if run.returncode != 0 or run.stderr:
        fail(f"bash: {words}: {run.stderr.strip()}")
    # Replies are inserted as they are: quoted for the command line.
    return {"".join(shlex.split(line)): "" for line in run.stdout.splitlines()
            if line}


def fish_offers(words, cwd, env):
    line = " ".join(escape(word) for word in words)
    script = f'source {COMPLETIONS}/ferrit.fish; complete -C "{line}"'
    run = subprocess.run(["fish", "--no-config", "-c", script],
                         cwd=cwd, env=env, capture_output=True, text=True)
    if run.returncode != 0 or run.stderr:
        fail(f"fish: {words}: {run.stderr.strip()}")
    offers = {}
    for entry in run.stdout.splitlines():
        word, _, description = entry.partition("\t")
        offers[word] = description
    return offers


# zsh completes only inside its line editor: the shell runs on a terminal,
# each command line is typed and completed with TAB, and a compadd wrapper
# writes what every call offers to a file.
ZSH_SETUP = r"""
PS1='> '
unsetopt auto_list auto_menu list_ambiguous beep
fpath=({completions} $fpath)
autoload -Uz compinit && compinit -u -D
# Ctrl-T completes, then says so: the test types no further key before.
complete-and-say() {{ zle complete-word; : >$FERRIT_DONE }}
zle -N complete-and-say
bindkey '^T' complete-and-say
compadd() {{
  if (( ${{argv[(I)-[OAD]*]}} )); then builtin compadd "$@"; return; fi
  local -a hits shown
  local end=${{argv[(i)--]}}
  local d=${{argv[1,end-1][(I)-d]}} p=${{argv[1,end-1][(I)-p]}}
  local P=${{argv[1,end-1][(I)-P]}} prefix=$IPREFIX
  (( p )) && prefix+=$argv[p+1]
  (( P )) && prefix+=$argv[P+1]
  builtin compadd -A hits "$@"
  if (( d )); then shown=("${{(@P)argv[d+1]}}"); builtin compadd -D shown "$@"; fi
  # The words come quoted for the command line (-\? for -?).
  hits=("${{(@Q)hits}}")
  local i
  for (( i = 1; i <= $#hits; i++ )); do
    print -r -- "${{(Q)prefix}}$hits[i]"$'\t'"$shown[i]" >>$FERRIT_CAPTURE
  done
  builtin compadd "$@"
}}
"""


class Zsh:
    def __init__(self, cwd, env, scratch):
        self.scratch = scratch
        self.count = 0
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(cwd)
            os.execvpe("zsh", ["zsh", "-f", "-i"], dict(env, TERM="vt100"))
        setup = os.path.join(scratch, "setup.zsh")
        with open(setup, "w") as out:
            out.write(ZSH_SETUP.format(completions=COMPLETIONS))
        self.run(f"source {setup}")

    def drain(self, until):
        deadline = time.time() + 20
        while not until():
            if time.time() > deadline:
                raise TimeoutError("zsh did not answer")
            if select.select([self.fd], [], [], 0.05)[0]:
                try:
                    os.read(self.fd, 65536)
                except OSError:  # the terminal closed with the shell
                    pass

    def run(self, command):
        self.count += 1
        done = os.path.join(self.scratch, f"done-{self.count}")
        # Ctrl-U clears whatever an earlier completion inserted.
        os.write(self.fd, ("\x15" + command + f"; : >{done}\r").encode())
        self.drain(lambda: os.path.exists(done))

    def offers(self, words):
        capture = os.path.join(self.scratch, f"capture-{self.count}")
        done = capture + "-done"
        self.run(f"FERRIT_CAPTURE={capture} FERRIT_DONE={done}; : >{capture}")
        line = " ".join(["ferrit"] + [escape(word) for word in words[1:]])
        os.write(self.fd, (line + "\x14").encode())
        self.drain(lambda: os.path.exists(done))
        offers = {}
        with open(capture) as lines:
            for entry in lines.read().splitlines():
                word, _, description = entry.partition("\t")
                offers[word] = description
        return offers

    def close(self):
        os.write(self.fd, b"\x15exit\r")
        try:
            self.drain(lambda: os.waitpid(self.pid, os.WNOHANG)[0] != 0)
        except (TimeoutError, ChildProcessError):
            os.kill(self.pid, 9)


# --- The cases, one table for every shell. ---------------------------------
# exact: the offered words, trailing '/' of directories dropped; includes:
# words that must be among them, every one starting with `prefix`.

def cases(options):
    return [
        (["ferrit", ""], dict(exact={"alpha", "beta"})),
        (["ferrit", "--d"], dict(exact={"--dirs", "--directories"})),
        (["ferrit", "-"], dict(exact=options, described=True)),
        (["ferrit", "-d", "-"], dict(exact=options)),
        (["ferrit", "-e"], dict(includes={"-ePATH", "-e" + VARIABLE}, prefix="-e")),
        (["ferrit", "-e" + VARIABLE[:10]], dict(exact={"-e" + VARIABLE})),
        (["ferrit", "-r", ""], dict(exact={"alpha", "beta"})),
        (["ferrit", "-r"], dict(exact={"-ralpha", "-rbeta"})),
        (["ferrit", "-ralpha;b"], dict(exact={"-ralpha;beta"})),
        (["ferrit", "-rbeta/"], dict(exact={"-rbeta/sub", "-rbeta/two words"})),
        (["ferrit", "-ralpha;beta/t"], dict(exact={"-ralpha;beta/two words"})),
        (["ferrit", "beta/t"], dict(exact={"beta/two words"})),
        (["ferrit", ""], dict(exact={"alpha", "beta"})),
        (["ferrit", "-s", "b"], dict(exact={"beta"})),
        (["ferrit", "--", ""], dict(exact={"alpha", "beta"})),
        (["ferrit", "alpha", ""], dict(exact=set())),
        (["ferrit", "-r", "alpha", ""], dict(exact=set())),
        (["ferrit", "-ralpha", ""], dict(exact=set())),
    ]


def check(shell, words, offers, exact=None, includes=None, prefix=None,
          described=False):
    got = {word.rstrip("/") or word for word in offers}
    label = f"{shell}: {' '.join(repr(w) for w in words)}"
    if exact is not None and got != exact:
        fail(f"{label}: offered {sorted(got)}, expected {sorted(exact)}; "
             f"missing {sorted(exact - got)}, extra {sorted(got - exact)}")
    if includes is not None and not includes <= got:
        fail(f"{label}: offered {sorted(got)[:20]}..., lacking {sorted(includes - got)}")
    if prefix is not None and any(not word.startswith(prefix) for word in got):
        fail(f"{label}: offered words not starting with {prefix}: {sorted(got)[:20]}")
    if described and shell != "bash":
        bare = [word for word, text in offers.items() if not text.strip()]
        if bare:
            fail(f"{label}: offered without a description: {sorted(bare)}")


def main():
    for shell in ("bash", "zsh", "fish"):
        if not shutil.which(shell):
            fail(f"{shell} is not installed (Debian package {shell})")
    if not os.path.exists("/usr/share/bash-completion/bash_completion"):
        fail("bash-completion is not installed (Debian package bash-completion)")
    if failures:
        sys.exit(1)

    options = accepted_options()
    with tempfile.TemporaryDirectory() as scratch:
        tree = os.path.join(scratch, "tree")
        make_fixture(tree)
        env = dict(os.environ, HOME=scratch, LC_ALL="C.UTF-8")
        env[VARIABLE] = "1"
        zsh = Zsh(tree, env, scratch)
        try:
            for words, expected in cases(options):
                check("bash", words, bash_offers(words, tree, env), **expected)
                check("zsh", words, zsh.offers(words), **expected)
                check("fish", words, fish_offers(words, tree, env), **expected)
        finally:
            zsh.close()
    if failures:
        print(f"{len(failures)} completion check(s) failed")
        sys.exit(1)
    print("bash, zsh and fish completions offer what ferrit accepts")


main()
