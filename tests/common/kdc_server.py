"""MIT Kerberos KDCs of the tests' own realms on 127.0.0.1 and free ports,
from a folder of their own: no system file is read or written. KRB5_CONFIG
names the folder's krb5.conf, which lists every realm; each realm has its
kdc.conf, database and krb5kdc process. A realm may run with its clock set off
(libfaketime), for the refusals of a clock skew.

    kdc = KdcServer(folder, skewed={"SKEWED.TEST": "+2h"}).start()
    kdc.add_user("reporter", "pass")           # reporter@VIMDEST.TEST
    kdc.add_service("ldap/localhost")          # random key
    kdc.keytab("name.keytab", "ldap/localhost")   # the path of a new keytab
    kdc.kinit("reporter", password, cache, lifetime="5m")  # a credentials cache file
    env = kdc.environment(KRB5_KTNAME=...)     # for a client or a server
    kdc.stop()

The realms' hosts are named "localhost": the configuration turns off reverse
lookups and canonicalisation, so a client asks for service/localhost, the name
in the principal, whatever address it connects to. Users need pre-authentication,
so that a wrong key or clock is refused by the KDC with its own words.
"""
import os
import shutil
import signal
import socket
import subprocess
import time
from ports import free_port

REALM = "VIMDEST.TEST"
KDB5_UTIL = "/usr/sbin/kdb5_util"
KADMIN_LOCAL = "/usr/sbin/kadmin.local"
KRB5KDC = "/usr/sbin/krb5kdc"
KINIT = "/usr/bin/kinit"
FAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
MASTER_PASSWORD = "kdc-master-Secret"


class _Realm:
    def __init__(self, folder, name, clock_offset):
        self.folder = folder
        self.name = name
        self.clock_offset = clock_offset
        self.port = None
        self.process = None
        self.kdc_conf = os.path.join(folder, "kdc.conf")


class KdcServer:
    def __init__(self, folder, realm=REALM, skewed=None):
        self.folder = os.path.abspath(folder)
        self.realm = realm
        self.krb5_conf = os.path.join(self.folder, "krb5.conf")
        self.realms = {realm: _Realm(os.path.join(self.folder, realm), realm, None)}
        for name, offset in (skewed or {}).items():
            self.realms[name] = _Realm(os.path.join(self.folder, name), name, offset)

    def environment(self, realm=None, **more):
        """The variables that make a process use these realms (and no system file)."""
        env = dict(os.environ, KRB5_CONFIG=self.krb5_conf, KRB5RCACHETYPE="none",
                   KRB5_KDC_PROFILE=self.realms[realm or self.realm].kdc_conf)
        env.update(more)
        return env

    def _write_krb5_conf(self):
        realms = "".join(f"    {r.name} = {{\n        kdc = 127.0.0.1:{r.port}\n    }}\n" for r in self.realms.values())
        with open(self.krb5_conf, "w") as f:
            f.write(f"""[libdefaults]
    default_realm = {self.realm}
    dns_lookup_realm = false
    dns_lookup_kdc = false
    rdns = false
    dns_canonicalize_hostname = false
    udp_preference_limit = 1
    kdc_timesync = 0
[realms]
{realms}[domain_realm]
    localhost = {self.realm}
""")

    def _write_kdc_conf(self, r):
        with open(r.kdc_conf, "w") as f:
            f.write(f"""[kdcdefaults]
    kdc_listen = 127.0.0.1:{r.port}
    kdc_tcp_listen = 127.0.0.1:{r.port}
[realms]
    {r.name} = {{
        database_name = {r.folder}/principal
        key_stash_file = {r.folder}/stash
        acl_file = {r.folder}/kadm5.acl
        max_life = 10h
        supported_enctypes = aes256-cts-hmac-sha1-96:normal
    }}
[logging]
    kdc = FILE:{r.folder}/kdc.log
""")
        open(os.path.join(r.folder, "kadm5.acl"), "w").close()

    def start(self):
        for r in self.realms.values():
            os.makedirs(r.folder, exist_ok=True)
            for _ in range(5):  # a port taken between choosing and binding: choose again
                r.port = free_port()
                self._write_kdc_conf(r)
                self._write_krb5_conf()
                env = self.environment(r.name)
                if not os.path.exists(os.path.join(r.folder, "principal")):
                    subprocess.run([KDB5_UTIL, "create", "-s", "-r", r.name, "-P", MASTER_PASSWORD], env=env,
                                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                if r.clock_offset:
                    env.update(LD_PRELOAD=FAKETIME, FAKETIME=r.clock_offset, FAKETIME_DONT_FAKE_MONOTONIC="1")
                r.process = subprocess.Popen([KRB5KDC, "-n", "-r", r.name, "-P", os.path.join(r.folder, "pid")],
                                             env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                             start_new_session=True)
                if self._wait_listening(r):
                    break
                self._stop(r)
            else:
                raise RuntimeError("krb5kdc did not start for " + r.name)
        return self

    @staticmethod
    def _wait_listening(r):
        deadline = time.time() + 20
        while time.time() < deadline:
            if r.process.poll() is not None:
                return False
            try:
                socket.create_connection(("127.0.0.1", r.port), timeout=1).close()
                return True
            except OSError:
                time.sleep(0.05)
        return False

    def principal(self, name):
        return name if "@" in name else f"{name}@{self.realm}"

    def kadmin(self, principal, query):
        realm = self.principal(principal).rsplit("@", 1)[1]
        subprocess.run([KADMIN_LOCAL, "-r", realm, "-q", query], env=self.environment(realm), check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    def add_user(self, name, password):
        name = self.principal(name)
        self.kadmin(name, f"addprinc +requires_preauth -pw {password} {name}")

    def add_service(self, name):
        name = self.principal(name)
        self.kadmin(name, f"addprinc -randkey {name}")

    def keytab(self, file_name, *names, norandkey=True):
        """A keytab in the folder with the keys of `names`. -norandkey keeps a
        user's password usable beside it; without it the principal gets a new
        random key, which leaves every older keytab of it stale."""
        path = os.path.join(self.folder, file_name)
        for name in names:
            name = self.principal(name)
            self.kadmin(name, f"ktadd {'-norandkey ' if norandkey else ''}-k {path} {name}")
        return path

    def kinit(self, name, password, cache, lifetime=None, clock_offset=None):
        """A credentials cache file of `name`'s ticket-granting ticket.
        `clock_offset` ("-1h"): issued by a KDC of the same realm and database
        whose clock is off, started for this ticket alone; with a lifetime
        shorter than the offset, the ticket expired long before now (longer
        ago than the few minutes that Kerberos forgives)."""
        name = self.principal(name)
        command = [KINIT, "-c", "FILE:" + cache]
        if lifetime:
            command += ["-l", lifetime]
        env = self.environment()
        past = None
        if clock_offset:
            realm = self.realms[name.rsplit("@", 1)[1]]
            past = _Realm(os.path.join(self.folder, "past"), realm.name, clock_offset)
            os.makedirs(past.folder, exist_ok=True)
            past.port = free_port()
            with open(realm.kdc_conf) as f:
                text = f.read().replace(f":{realm.port}", f":{past.port}")
            past.kdc_conf = os.path.join(past.folder, "kdc.conf")
            with open(past.kdc_conf, "w") as f:
                f.write(text)
            with open(self.krb5_conf) as f:
                text = f.read().replace(f"kdc = 127.0.0.1:{realm.port}", f"kdc = 127.0.0.1:{past.port}")
            krb5_conf = os.path.join(past.folder, "krb5.conf")
            with open(krb5_conf, "w") as f:
                f.write(text)
            env.update(KRB5_CONFIG=krb5_conf, KRB5_KDC_PROFILE=past.kdc_conf)
            kdc_env = dict(env, LD_PRELOAD=FAKETIME, FAKETIME=clock_offset, FAKETIME_DONT_FAKE_MONOTONIC="1")
            past.process = subprocess.Popen([KRB5KDC, "-n", "-r", past.name, "-P", os.path.join(past.folder, "pid")],
                                            env=kdc_env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                            start_new_session=True)
            if not self._wait_listening(past):
                raise RuntimeError("krb5kdc did not start with its clock off")
            # The client's clock agrees with that KDC's, so that it takes the ticket.
            env.update(LD_PRELOAD=FAKETIME, FAKETIME=clock_offset, FAKETIME_DONT_FAKE_MONOTONIC="1")
        try:
            subprocess.run(command + [name], env=env, input=password + "\n", text=True,
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        finally:
            if past:
                self._stop(past)
        return cache

    @staticmethod
    def _stop(r):
        if r.process and r.process.poll() is None:
            os.killpg(r.process.pid, signal.SIGTERM)
            try:
                r.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(r.process.pid, signal.SIGKILL)
                r.process.wait()

    def stop(self):
        for r in self.realms.values():
            self._stop(r)

    def remove(self):
        self.stop()
        shutil.rmtree(self.folder, ignore_errors=True)
